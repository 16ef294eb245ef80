#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vexil {

// A settings file of "[Section]" headers and "key=value" lines. Section and
// key names compare without regard to ASCII case and keep the case they were
// first written with; lines starting with ";" are comments. Writes change the
// values in memory; UpdateFile puts them on disk, replacing the file whole, so
// a group of values is saved together or not at all. Readers answer their
// default for a missing file, section or key, or a value of the wrong form.
class TIniFile {
 public:
  // Reads `file` when it exists; raises std::system_error when it exists but
  // cannot be read.
  explicit TIniFile(std::filesystem::path file);

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  int64_t ReadInteger(const std::string& section, const std::string& key,
                      int64_t defaultValue) const;
  // "0" is false, any other integer true; other texts give the default.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int64_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  // Raises std::system_error when the file cannot be written; the file on
  // disk then stays as it was.
  void UpdateFile() const;

 private:
  struct TSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  const std::string* Find(const std::string& section, const std::string& key) const;

  std::filesystem::path file_;
  std::vector<TSection> sections_;
};

}  // namespace vexil
