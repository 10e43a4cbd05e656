// A host process whose whole command line is chosen by the test that starts it. It loads
// libcfgstore.so over the database PROBE_DB with the INI file PROBE_INI and prints, for each name of
// PROBE_NAMES (separated by commas), "name=value" when the service has an override and "name -"
// when it has none. Like the product's hosts it is a Qt application, so Qt stays loaded when the
// library is unloaded.

#include <QCoreApplication>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "KestHost.h"

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  try {
    kesthost::HostConfig config;
    config.database = Env("PROBE_DB");
    config.iniFile = Env("PROBE_INI");
    const kesthost::HostSession session(config, Env("PROBE_SO"));
    const IPtr<IParams>& params = session.Params();
    std::istringstream names(Env("PROBE_NAMES"));
    for (std::string name; std::getline(names, name, ',');) {
      if (params->HasOverride(name)) {
        std::cout << name << '=' << params->GetOverride(name) << '\n';
      } else {
        std::cout << name << " -\n";
      }
    }
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
  }
}
