/*
 * Each SMTP setting is a named parameter, read through the library gestor's parameter service on
 * every call. The texts default to empty, the port to 0, and authentication and SSL/TLS to on. The
 * host text is read from the gestor's record instead.
 */
#include "UnSMTPParams.h"

#include "UnDllBase.h"

std::string TSMTPParams::GetSMTPHost() {
  return LibraryGestor()->GetParams()->GetString("email_servidor_smtp", "");
}

int32_t TSMTPParams::GetSMTPPort() {
  return LibraryGestor()->GetParams()->GetInteger("email_porta_servidor_smtp", 0);
}

std::string TSMTPParams::GetHostText() {
  return LibraryGestor()->GetRecordProvider()->GetRecord()->RecordText;
}

std::string TSMTPParams::GetSMTPUser() {
  return LibraryGestor()->GetParams()->GetString("email_usuario", "");
}

std::string TSMTPParams::GetSMTPPassword() {
  return LibraryGestor()->GetParams()->GetString("email_senha", "");
}

bool TSMTPParams::GetSMTPAuth() { return LibraryGestor()->GetParams()->GetBoolean("smtp_auth", true); }

bool TSMTPParams::GetSMTPSSL() { return LibraryGestor()->GetParams()->GetBoolean("smtp_ssl_tls", true); }
