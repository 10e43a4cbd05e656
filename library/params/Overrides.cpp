/*
 * Collects name and value pairs in items_ from an INI section and from command-line arguments, and
 * answers lookups by name. Both adders append to items_ and then call IndexFrom, which maps each
 * ASCII-upper-cased name to its earliest position. try_emplace never moves a name already indexed,
 * so Find returns the first pair with a name. AddArguments removes earlier pairs before appending,
 * so it rebuilds the whole index.
 */
#include "Overrides.h"

#include <string_view>
#include <unordered_map>

#include "IniFile.h"
#include "Text.h"

void TOverrideList::AddIniSection(const TIniFile& ini, const std::string& section) {
  if (!ini.SectionExists(section)) return;
  const std::size_t first = items_.size();
  for (const std::string& key : ini.ReadSection(section)) {
    const std::string value = ini.ReadString(section, key, "");
    // Values are compared exactly, so "no" or "Y" are added as written rather than read as
    // switches.
    if (value == "0" || value == "N" || value == "n") continue;
    items_.emplace_back(key, value == "1" || value == "S" || value == "s" ? key : value);
  }
  IndexFrom(first);
}

void TOverrideList::IndexFrom(std::size_t first) {
  for (std::size_t i = first; i < items_.size(); ++i)
    firstByName_.try_emplace(kest::UpperAscii(items_[i].first), i);
}

TOverrideList::TPair TOverrideList::SplitArgument(const std::string& argument) {
  const size_t eq = argument.find('=');
  std::string name = eq == std::string::npos ? argument : argument.substr(0, eq);
  // An argument starting with '=' keeps its whole text as the name, so "=x" gives the name "=x".
  if (name.empty()) name = argument;
  std::string value = kest::Trim(eq == std::string::npos ? argument : argument.substr(eq + 1));
  // A quote is dropped from each end on its own, so a value with only an opening quote also loses
  // it.
  if (value.starts_with('"')) value.erase(0, 1);
  if (value.ends_with('"')) value.pop_back();
  value = kest::Trim(value);
  // A bare or empty value takes the whole argument: "debug" gives ("debug", "debug") and "a="
  // gives ("a", "a=").
  if (value.empty()) value = argument;
  return {std::move(name), std::move(value)};
}

void TOverrideList::AddArguments(const std::vector<std::string>& arguments) {
  // Of the arguments with one name only the last stays, after every earlier pair: the same list as
  // replacing argument by argument, in one pass.
  std::vector<TPair> pairs;
  std::vector<std::string> names;
  pairs.reserve(arguments.size());
  names.reserve(arguments.size());
  // The views point into names, which is not changed after the map is filled, so they stay valid.
  std::unordered_map<std::string_view, std::size_t> last;
  for (const std::string& argument : arguments) {
    pairs.push_back(SplitArgument(argument));
    names.push_back(kest::UpperAscii(pairs.back().first));
  }
  // Later positions overwrite earlier ones. For a=1, B=2, A=3, "A" maps to 2 and "B" to 1.
  for (std::size_t i = 0; i < names.size(); ++i) last[names[i]] = i;
  // Every existing pair whose name an argument repeats is removed, whether it came from the INI
  // file or an earlier call. The others keep their order.
  std::erase_if(items_, [&](const TPair& item) { return last.contains(kest::UpperAscii(item.first)); });
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // Only the last argument of each name is appended, in argument order; in the example, B=2 then
    // A=3.
    if (last[names[i]] == i) items_.push_back(std::move(pairs[i]));
  }
  // Erasing shifted positions, so the index is rebuilt from the start.
  firstByName_.clear();
  IndexFrom(0);
}

const TOverrideList::TPair* TOverrideList::Find(const std::string& name) const {
  const auto it = firstByName_.find(kest::UpperAscii(name));
  return it == firstByName_.end() ? nullptr : &items_[it->second];
}

bool TOverrideList::Has(const std::string& name) const { return Find(name) != nullptr; }

std::string TOverrideList::Get(const std::string& name) const {
  const TPair* pair = Find(name);
  return pair ? pair->second : std::string();
}
