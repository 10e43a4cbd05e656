#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A read-only INI file that behaves like the Windows profile-file functions the product's INI files
// were written for: section and key names compared without regard to ASCII letter case, keys listed
// in file order, the first occurrence of a section or key wins, names and values trimmed, and one pair
// of matching quotes around a value removed. A missing file reads as an empty one. A file that is not
// UTF-8 is read as Windows-1252, the code page of the Windows programs that write these files.
class TIniFile {
 public:
  // Returns the file's bytes, or nothing when it cannot be read. Injected so tests can swap it.
  using TFileReader = std::function<std::optional<std::string>(const std::string& fileName)>;

  explicit TIniFile(const std::string& fileName, const TFileReader& reader = ReadWholeFile);

  // The same rules over text already in memory.
  static TIniFile FromText(const std::string& text);

  bool SectionExists(const std::string& section) const;
  // Key names of the section in file order, each once.
  std::vector<std::string> ReadSection(const std::string& section) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;

  static std::optional<std::string> ReadWholeFile(const std::string& fileName);

 private:
  struct TEntry {
    std::string Key;
    std::string Value;
  };
  // Names, letters a to z upper-cased, to their place: a file of a hundred thousand keys is read in
  // time proportional to its size.
  using TIndex = std::unordered_map<std::string, std::size_t>;
  struct TSection {
    std::string Name;
    std::vector<TEntry> Entries;
    TIndex EntryByKey;
    const TEntry* Find(const std::string& key) const;
  };

  TIniFile() = default;
  void Parse(const std::string& text);
  const TSection* FindSection(const std::string& section) const;

  std::vector<TSection> sections_;
  TIndex sectionByName_;
};
