/*
 * Loads an INI text once into memory and answers lookups from it. The constructor or FromText
 * hands the raw bytes to Parse, which turns UTF-16 (found by its byte-order mark), UTF-8 or
 * Windows-1252 bytes into UTF-8, then splits the text into lines and fills sections_ with sections
 * and entries in file order. Each section and entry also goes into an index keyed by its
 * ASCII-upper-cased name that holds its position in the vector. The first index entry for a name
 * stays, so later duplicates are dropped. FindSection and TSection::Find go through those indexes,
 * and the public readers build on them.
 */
#include "IniFile.h"

#include <fstream>
#include <sstream>
#include <string_view>

#include "Cp1252.h"
#include "Text.h"

TIniFile::TIniFile(const std::string& fileName, const TFileReader& reader) {
  // When the reader gives nothing, the object has no sections, so every lookup falls back to its
  // default.
  if (std::optional<std::string> text = reader(fileName)) Parse(*text);
}

TIniFile TIniFile::FromText(const std::string& text) {
  TIniFile ini;
  ini.Parse(text);
  return ini;
}

std::optional<std::string> TIniFile::ReadWholeFile(const std::string& fileName) {
  // Binary mode hands the bytes to Parse as written, byte-order marks included. An empty file
  // gives an empty string, not nothing.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

// UTF-16 after its byte-order mark, as Windows writes a Unicode INI file; a lone surrogate or an odd
// last byte becomes "?".
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  const auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    // Two bytes make one code unit. For bytes 0x41 0x00, little-endian gives 0x0041 and big-endian
    // gives 0x4100.
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t c = unit(i);
    // A high surrogate followed by a low one forms one code point. For example, 0xD83D then 0xDE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      kest::AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00));
      // Skips the low surrogate as well; the loop step adds the other two bytes.
      i += 2;
    } else {
      kest::AppendUtf8(out, c >= 0xD800 && c < 0xE000 ? U'?' : c);
    }
  }
  // i stops below the size only when one odd byte is left over.
  if (i < bytes.size()) out += '?';
  return out;
}

// Windows drops one pair of matching single or double quotes around a value.
std::string Unquote(std::string value) {
  // Both ends must hold the same quote character, so "x' keeps both quotes and a lone quote of
  // size 1 is kept.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

void TIniFile::Parse(const std::string& text) {
  std::string_view content(text);
  std::string utf8;
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF")) {
    // A first byte of 0xFE marks big-endian. The two-byte mark is dropped before converting.
    utf8 = Utf16ToUtf8(content.substr(2), content.front() == '\xFE');
  } else {
    // A UTF-8 byte-order mark is dropped before the UTF-8 check.
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    // The product's INI files are written by Windows programs in their 8-bit code page.
    utf8 = kest::IsUtf8(content) ? std::string(content) : kest::Cp1252ToUtf8(content);
  }
  std::string_view rest(utf8);
  // Lines before the first section header belong to no section and are never read.
  TSection* current = nullptr;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string line = kest::Trim(rest.substr(0, end));
    // When no newline is left, the whole rest is the last line and rest becomes empty, ending the
    // loop.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    // Blank lines and lines starting with ';' are skipped as comments.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      const std::string name =
          kest::Trim(line.substr(1, close == std::string::npos ? line.size() - 1 : close - 1));
      current = nullptr;
      // On a duplicate header, current stays null, so its lines are skipped and the first section
      // keeps its entries. The index stores a position rather than a pointer because emplace_back
      // may reallocate sections_.
      if (sectionByName_.try_emplace(kest::UpperAscii(name), sections_.size()).second)
        current = &sections_.emplace_back(TSection{name, {}, {}});
      continue;
    }
    if (!current) continue;
    const size_t eq = line.find('=');
    std::string key = kest::Trim(line.substr(0, eq));
    // A line without '=' becomes a key with an empty value.
    std::string value = eq == std::string::npos ? std::string() : Unquote(kest::Trim(line.substr(eq + 1)));
    if (key.empty()) continue;
    // A key repeated in the same section is ignored, so the first value wins.
    if (current->EntryByKey.try_emplace(kest::UpperAscii(key), current->Entries.size()).second)
      current->Entries.push_back(TEntry{std::move(key), std::move(value)});
  }
}

const TIniFile::TSection* TIniFile::FindSection(const std::string& section) const {
  const auto found = sectionByName_.find(kest::UpperAscii(section));
  // Lookup uses the upper-cased name, so "params" finds a section written "[Params]".
  return found == sectionByName_.end() ? nullptr : &sections_[found->second];
}

const TIniFile::TEntry* TIniFile::TSection::Find(const std::string& key) const {
  const auto found = EntryByKey.find(kest::UpperAscii(key));
  return found == EntryByKey.end() ? nullptr : &Entries[found->second];
}

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  if (const TSection* s = FindSection(section)) {
    for (const TEntry& entry : s->Entries) keys.push_back(entry.Key);
  }
  return keys;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  // def is returned when either the section or the key is missing. An existing key with an empty
  // value returns the empty string, not def.
  if (const TSection* s = FindSection(section))
    if (const TEntry* entry = s->Find(key)) return entry->Value;
  return def;
}
