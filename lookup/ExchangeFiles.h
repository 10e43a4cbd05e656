#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TRespostaConsultaCNPJ.h"

namespace kestcnpj {

// The files through which the calling program and KestCnpj meet, in the user's temporary folder.

// The temporary folder (TMPDIR or /tmp) ending with "/".
std::string TempFolder();

// Cuts the field before the first `aDelimitador` off the front of `aLinha`, delimiter included, and
// returns it with every "[#]" as "|". Without a delimiter the result is empty and `aLinha` stays.
std::string DevolveConteudoDelimitado(const std::string& aDelimitador, std::string& aLinha);

struct Request {
  std::string CNPJ;
  std::string Caption;
};

// The request held by the bytes of a request file (Windows-1252, lines joined); nullopt when they are
// empty or don't begin with the field "REQCONSULTACNPJ".
std::optional<Request> ParseRequest(std::string_view fileContent);

// Reads and deletes "ConsultaCnpjReq.temp". nullopt when there is no such file (a folder of that name
// included) or it holds no request.
// Throws std::system_error, leaving the file, when it exists but can't be read.
std::optional<Request> ReadRequest();

// Writes "ConsultaCnpjResp.temp", replacing any earlier one; a "|" inside a value is written "[#]", as in
// the request. Throws std::system_error when it can't.
void GravarResposta(const TRespostaConsultaCNPJ& answer, const std::string& ibgeCode);

// Removes the half-written responses ("ConsultaCnpjResp.temp.XXXXXX") that a run killed while writing
// left in the temporary folder. Whatever fails is left as it is.
void RemoveUnfinishedResponses() noexcept;

}  // namespace kestcnpj
