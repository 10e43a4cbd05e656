/*
 * Clear resets every field by assigning a default-initialized answer.
 */
#include "TRespostaConsultaCNPJ.h"

namespace kestcnpj {

void TRespostaConsultaCNPJ::Clear() { *this = TRespostaConsultaCNPJ{}; }

}  // namespace kestcnpj
