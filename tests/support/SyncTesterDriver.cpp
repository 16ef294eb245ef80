/*
 * Exchanges text files with a client through one folder: commands go in, events are read back.
 * Construction prepares the folder and then writes the flag file with this process's id;
 * destruction removes that flag file and leaves the rest. Send numbers a command and passes it to
 * SendAs, which publishes it by rename. The event methods cache nothing: they list the folder anew
 * on each call, so an answer holds only for that moment.
 */
#include "tests/support/SyncTesterDriver.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/Folders.h"
#include "tests/support/Eventually.h"

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

void WriteFile(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder's files with that extension, in name order (links and folders too).
std::vector<fs::path> FilesEndingWith(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> files;
  std::error_code error;
  // A folder that can't be opened or read on ends the loop without an exception, so a missing
  // folder gives an empty list.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == extension) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

fs::path TSyncTesterDriver::ClientFolder() {
  return fs::path(AppDataFolder()) / "Vexil" / "SyncTester";
}

TSyncTesterDriver::TSyncTesterDriver(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(folder_);
  // Replacing the mode also narrows a folder that already existed with wider rights.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
  Announce();
}

TSyncTesterDriver::~TSyncTesterDriver() {
  Withdraw();
}

void TSyncTesterDriver::Announce() {
  WriteFile(FlagFile(), std::to_string(getpid()));
}

void TSyncTesterDriver::Withdraw() {
  std::error_code ignored;
  fs::remove(FlagFile(), ignored);
}

fs::path TSyncTesterDriver::Send(const std::string& command) {
  char name[16];
  // The first command becomes "001.cmd"; the padding keeps name order equal to sending order up to
  // 999.
  std::snprintf(name, sizeof name, "%03d.cmd", ++sent_);
  return SendAs(name, command);
}

fs::path TSyncTesterDriver::SendAs(const std::string& name, const std::string& content) {
  // The name ends in ".part", so PendingCommands passes over it, and the rename within one folder
  // shows the command complete or not at all.
  const fs::path temp = folder_ / ("." + name + ".part");
  const fs::path file = folder_ / name;
  WriteFile(temp, content);
  fs::rename(temp, file);
  return file;
}

std::vector<fs::path> TSyncTesterDriver::PendingCommands() const {
  return FilesEndingWith(folder_, ".cmd");
}

std::vector<std::string> TSyncTesterDriver::Events() const {
  std::vector<std::string> texts;
  for (const fs::path& file : FilesEndingWith(folder_, ".event")) texts.push_back(ReadFile(file));
  return texts;
}

std::vector<std::string> TSyncTesterDriver::EventNames() const {
  std::vector<std::string> names;
  for (const fs::path& file : FilesEndingWith(folder_, ".event"))
    names.push_back(file.filename().string());
  return names;
}

bool TSyncTesterDriver::WaitForEvent(const std::string& text,
                                     std::chrono::milliseconds bound) const {
  return Eventually(
      [&] {
        // The whole text must match. An event left from earlier counts too, so call ClearEvents
        // first when only a new one will do.
        const std::vector<std::string> texts = Events();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
      },
      bound);
}

void TSyncTesterDriver::ClearEvents() const {
  for (const fs::path& file : FilesEndingWith(folder_, ".event")) fs::remove(file);
}

}  // namespace vexil::test
