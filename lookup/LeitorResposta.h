#pragma once

#include <string>
#include <vector>

#include "FuncoesTexto.h"
#include "TRespostaConsultaCNPJ.h"

// Reads the inner HTML of the answer page's content element into the fields of `resposta` that the page
// shows; `Sucesso` and `Erro` are left alone. Throws std::out_of_range when a label is the last line.
void TratarRetorno(const std::string& aRetorno, TRespostaConsultaCNPJ& resposta,
                   const TFormatoRegional& formato = FormatoRegionalDoUsuario());

// The trimmed line after the first line whose trimmed text is `NomeCampo`, with "&nbsp;" as a space and
// then its other character references decoded; the label line is deleted. Empty, and `Texto` unchanged, when
// no line holds the label.
std::string LerCampo(std::vector<std::string>& Texto, const std::string& NomeCampo);
