/*
 * Loads a settings file into an in-memory list of sections, each holding its name and value pairs
 * in file order. The constructor parses once; the readers share one lookup, and the integer and
 * boolean forms are built on the text form. Writers change only the list, and UpdateFile builds
 * the whole file text from it.
 */
#include "platform/IniFile.h"

#include <charconv>
#include <sstream>

#include "platform/PrivateFile.h"

namespace vexil {
namespace {

bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path file) : file_(std::move(file)) {
  if (!std::filesystem::exists(file_)) {
    return;
  }
  std::istringstream lines(ReadWholeFile(file_));
  std::string line;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') {
      continue;
    }
    // A lone "[" fails this test because its last character is not "]", so the line has at least
    // two characters and the length below cannot wrap; "[]" gives an empty name.
    if (line.front() == '[' && line.back() == ']') {
      sections_.push_back({Trim(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    const auto equals = line.find('=');
    // Pairs before the first header are dropped, which also keeps back() off an empty list.
    if (equals == std::string::npos || sections_.empty()) {
      continue;
    }
    // Only the first "=" splits: "path = a=b" becomes "path" and "a=b".
    sections_.back().values.emplace_back(Trim(line.substr(0, equals)),
                                         Trim(line.substr(equals + 1)));
  }
}

const std::string* TIniFile::Find(const std::string& section, const std::string& key) const {
  for (const TSection& candidate : sections_) {
    // A repeated header makes a second entry, so the search goes on into later sections of that
    // name; the first match in file order wins.
    if (!SameAscii(candidate.name, section)) {
      continue;
    }
    for (const auto& [name, value] : candidate.values) {
      if (SameAscii(name, key)) {
        return &value;
      }
    }
  }
  return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
  const std::string* value = Find(section, key);
  return value ? *value : defaultValue;
}

int64_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                              int64_t defaultValue) const {
  const std::string* value = Find(section, key);
  if (!value || value->empty()) {
    return defaultValue;
  }
  int64_t number = 0;
  const char* end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, number);
  // The whole text must be a number that fits: "12" gives 12, but "12x" stops early and
  // "99999999999999999999" is out of range, so both give the default.
  return error == std::errc() && stop == end ? number : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
  TSection* target = nullptr;
  // Find also meets this first section before its duplicates, so a value written here hides the
  // same key in a later one.
  for (TSection& candidate : sections_) {
    if (SameAscii(candidate.name, section)) {
      target = &candidate;
      break;
    }
  }
  if (!target) {
    target = &sections_.emplace_back(TSection{section, {}});
  }
  bool replaced = false;
  for (auto& [name, old] : target->values) {
    if (SameAscii(name, key)) {
      old = value;
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    target->values.emplace_back(key, value);
  }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int64_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() const {
  std::string text;
  // Comments and other lines the constructor skipped are not in sections_, so the new text lacks
  // them.
  for (const TSection& section : sections_) {
    text += "[" + section.name + "]\n";
    for (const auto& [name, value] : section.values) {
      text += name + "=" + value + "\n";
    }
    text += "\n";
  }
  WritePrivateFile(file_, text);
}

}  // namespace vexil
