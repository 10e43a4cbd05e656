#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// The alert log beside the host program (or in the user's state folder when that can't be written), the
// warning box, and the two ways the library reports a failure: log it and go on, or end the operation with
// the abort failure.

// The input/output failure of the alert log writer.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SystemUtils {
  SystemUtils() = delete;
  // The host name up to its first '.', upper-cased, at most 15 characters; empty when unavailable.
  static std::string ComputerName();
};

// Appends "dd/mm/yyyy hh:nn:ss " + text + CR LF, in Windows-1252, to "Alert_<computer>.log" in the
// executable's folder, or, when the file can't be opened there, in StateDir() (made when missing).
// Returns the file written. Throws EInOutError when the file can't be opened in either folder, or can't
// be written or closed.
std::string WriteAlertLog(const std::string& text);

// A modal warning box with the application's title; writes nothing and raises nothing.
void ShowWarning(const std::string& text);

struct RaiseMsg {
  RaiseMsg() = delete;
  // Writes to the alert log and returns the file written; a failed write is lost without a word.
  static std::optional<std::string> Log(const std::string& text) noexcept;
  // Throws EAbort with `text`, or with the standard message when `text` contains it.
  [[noreturn]] static void Error(const std::string& text);
};
