#pragma once

#include <sys/types.h>

#include <string>

// An X server of our own (Xvfb) for what shows windows where there may be no display: the tests of the
// message box and of the whole program, and through kest_virtual_display the scripts. The server picks a
// display number that is free, so several may run at once; it stops with the object.
class VirtualDisplay {
 public:
  // One screen of `screen` ("WIDTHxHEIGHTxDEPTH"); waits up to ten seconds for the server to tell its
  // display. What the server says goes to the standard error.
  explicit VirtualDisplay(const std::string& screen = "1280x800x24");
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N"; empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  void Stop();

  pid_t pid_ = -1;
  // Kept open while the server runs: it may write more to it later and ends when nobody reads.
  int announcement_ = -1;
  std::string name_;
};
