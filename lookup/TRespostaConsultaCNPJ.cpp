#include "TRespostaConsultaCNPJ.h"

void TRespostaConsultaCNPJ::Clear() { *this = TRespostaConsultaCNPJ{}; }
