#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TIniFile;

// Parameter overrides given outside the database: the host's INI section "Params" and the host
// process's command line. Names are compared without regard to ASCII letter case; the first pair
// with a name wins.
class TOverrideList {
 public:
  using TPair = std::pair<std::string, std::string>;

  // Keys of the section in file order: "0", "N" or "n" add nothing, "1", "S" or "s" add the key's
  // own name as its value, anything else (the empty text included) adds the value as it is.
  void AddIniSection(const TIniFile& ini, const std::string& section);

  // Each argument "name=value" (or a bare "name") replaces an earlier pair of the same name and
  // goes to the end, so a later argument wins over an earlier one and over the INI file.
  void AddArguments(const std::vector<std::string>& arguments);

  bool Has(const std::string& name) const;
  std::string Get(const std::string& name) const;
  const std::vector<TPair>& Items() const { return items_; }

  // How one command-line argument splits into a name and a value.
  static TPair SplitArgument(const std::string& argument);

 private:
  const TPair* Find(const std::string& name) const;
  // Points every name not yet indexed at its first pair.
  void IndexFrom(std::size_t first);

  std::vector<TPair> items_;
  // Each name, letters a to z upper-cased, to its first pair in items_: an INI file or a command line
  // of a hundred thousand names is read in time proportional to its size.
  std::unordered_map<std::string, std::size_t> firstByName_;
};
