#include "Overrides.h"

#include <algorithm>

#include "IniFile.h"
#include "Text.h"

void TOverrideList::AddIniSection(const TIniFile& ini, const std::string& section) {
  if (!ini.SectionExists(section)) return;
  for (const std::string& key : ini.ReadSection(section)) {
    const std::string value = ini.ReadString(section, key, "");
    if (value == "0" || value == "N" || value == "n") continue;
    items_.emplace_back(key, value == "1" || value == "S" || value == "s" ? key : value);
  }
}

TOverrideList::TPair TOverrideList::SplitArgument(const std::string& argument) {
  const size_t eq = argument.find('=');
  std::string name = eq == std::string::npos ? argument : argument.substr(0, eq);
  if (name.empty()) name = argument;
  std::string value = kest::Trim(eq == std::string::npos ? argument : argument.substr(eq + 1));
  if (value.starts_with('"')) value.erase(0, 1);
  if (value.ends_with('"')) value.pop_back();
  value = kest::Trim(value);
  if (value.empty()) value = argument;
  return {std::move(name), std::move(value)};
}

void TOverrideList::AddArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    TPair pair = SplitArgument(argument);
    std::erase_if(items_, [&](const TPair& item) { return kest::SameTextAscii(item.first, pair.first); });
    items_.push_back(std::move(pair));
  }
}

const TOverrideList::TPair* TOverrideList::Find(const std::string& name) const {
  const auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const TPair& item) { return kest::SameTextAscii(item.first, name); });
  return it == items_.end() ? nullptr : &*it;
}

bool TOverrideList::Has(const std::string& name) const { return Find(name) != nullptr; }

std::string TOverrideList::Get(const std::string& name) const {
  const TPair* pair = Find(name);
  return pair ? pair->second : std::string();
}
