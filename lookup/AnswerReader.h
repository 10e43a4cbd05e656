#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TRespostaConsultaCNPJ.h"
#include "TextFunctions.h"

namespace kestcnpj {

// Reads the inner HTML of the answer page's content element into the fields of `answer` that the page
// shows; `Sucesso` and `Erro` are left alone. The content of script, style, noscript and template elements
// is no part of the text. Throws std::out_of_range when a label is the last line.
void TratarRetorno(const std::string& aRetorno, TRespostaConsultaCNPJ& answer,
                   const RegionalFormat& format = UserRegionalFormat());

// The line after the first line whose trimmed text is `NomeCampo`, with "&nbsp;" as a space, then its
// other character references decoded, every control character as a space, and trimmed; the label line is
// deleted. Empty, and `Texto` unchanged, when no line holds the label.
std::string LerCampo(std::vector<std::string>& Texto, const std::string& NomeCampo);

// A CNPJ as the register writes it: fourteen characters, the first twelve digits or capital letters A to
// Z and the last two digits, bare or in the mask "XX.XXX.XXX/XXXX-XX".
bool IsCnpj(std::string_view text);

// The CNPJ under the answer's number label, when there is one and it is a CNPJ; a content element that
// holds none is no answer. Never throws.
std::optional<std::string> AnswerCnpj(const std::string& aRetorno);

}  // namespace kestcnpj
