// Reading the info file of a Trash entry.
#include "fuzz/FuzzSupport.h"
#include "platform/Trash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vexil::fuzz::Scratch();
  const std::filesystem::path trash = vexil::TrashFolder();
  vexil::fuzz::WriteFile(trash / "files" / "entry", "x");
  vexil::fuzz::WriteFile(trash / "info" / "entry.trashinfo", vexil::fuzz::Bytes(data, size));
  for (const vexil::TrashEntry& entry : vexil::TrashEntries()) {
    // A listed entry is one a restore may act on: an absolute path that
    // names its item directly.
    const std::filesystem::path path = entry.originalPath;
    if (!path.is_absolute() || entry.originalPath.find('\0') != std::string::npos) std::abort();
    for (const auto& part : path) {
      if (part == "." || part == "..") std::abort();
    }
  }
  return 0;
}
