/*
 * Keeps an in-memory record of folder settings and answers queries from it, touching no file.
 * Setters store the new value and append a line to a request log, getters look the value up, and
 * Reset empties both. One mutex guards the whole record, so each call is atomic by itself, but a
 * sequence of calls is not.
 */
#include "platform/FolderSettings.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace vexil::FolderSettings {
namespace {

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which
  // bytes of UTF-8 text can be as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct Record {
  // desktop.ini by folder: "section\nkey" (lower case) to value.
  std::map<std::string, std::map<std::string, std::string>> inis;
  // Keyed by the exact path, as are the folders in the other maps: "/a" and "/a/" are different
  // entries.
  std::map<std::string, std::uint32_t> attributes;
  std::map<std::string, CustomIcon> icons;
  std::vector<std::string> requests;
};

std::mutex gLock;
Record gRecord;

// The line break keeps the two parts apart: "ab" + "c" and "a" + "bc" would otherwise share a key.
std::string IniKey(const std::string& section, const std::string& key) {
  return Lower(section) + "\n" + Lower(key);
}

}  // namespace

void WriteIniValue(const std::string& folder, const std::string& section, const std::string& key,
                   const std::string& value) {
  std::lock_guard lock(gLock);
  // The first value creates the folder's entry, which is what IniExists looks for; a later write
  // to the same key replaces the value.
  gRecord.inis[folder][IniKey(section, key)] = value;
  gRecord.requests.push_back("desktop.ini " + folder + " [" + section + "] " + key + "=" + value);
}

std::optional<std::string> ReadIniValue(const std::string& folder, const std::string& section,
                                        const std::string& key) {
  std::lock_guard lock(gLock);
  const auto ini = gRecord.inis.find(folder);
  if (ini == gRecord.inis.end()) return std::nullopt;
  const auto value = ini->second.find(IniKey(section, key));
  return value == ini->second.end() ? std::nullopt : std::optional(value->second);
}

bool IniExists(const std::string& folder) {
  std::lock_guard lock(gLock);
  return gRecord.inis.count(folder) > 0;
}

void DeleteIni(const std::string& folder) {
  std::lock_guard lock(gLock);
  // Attributes set on the folder or on its desktop.ini stay recorded. The request is logged even
  // when there was nothing to erase.
  gRecord.inis.erase(folder);
  // The shell keeps its icon setting in that file too.
  gRecord.icons.erase(folder);
  gRecord.requests.push_back("delete desktop.ini " + folder);
}

void SetAttributes(const std::string& path, std::uint32_t attributes) {
  std::lock_guard lock(gLock);
  gRecord.attributes[path] = attributes;
  gRecord.requests.push_back("attributes " + path + " " + std::to_string(attributes));
}

std::optional<std::uint32_t> Attributes(const std::string& path) {
  std::lock_guard lock(gLock);
  const auto found = gRecord.attributes.find(path);
  return found == gRecord.attributes.end() ? std::nullopt : std::optional(found->second);
}

void SetCustomIcon(const std::string& folder, const CustomIcon& icon) {
  std::lock_guard lock(gLock);
  gRecord.icons[folder] = icon;
  gRecord.requests.push_back("folder icon " + folder + " " + icon.iconFile + "," +
                             std::to_string(icon.iconIndex));
}

std::optional<CustomIcon> GetCustomIcon(const std::string& folder) {
  std::lock_guard lock(gLock);
  const auto found = gRecord.icons.find(folder);
  return found == gRecord.icons.end() ? std::nullopt : std::optional(found->second);
}

std::vector<std::string> Requests() {
  std::lock_guard lock(gLock);
  // Returns a copy, so the caller can go through it without the lock while other threads add
  // requests.
  return gRecord.requests;
}

void Reset() {
  std::lock_guard lock(gLock);
  // Clears the request log along with the settings.
  gRecord = Record{};
}

}  // namespace vexil::FolderSettings
