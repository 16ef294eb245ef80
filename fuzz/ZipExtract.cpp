// Extracting a zip archive.
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "platform/Zip.h"

// Writes the input as an archive, has Unzip extract it into a sibling folder and aborts if
// anything but these two lies in their parent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = vexil::fuzz::Scratch() / "zip";
  const std::filesystem::path target = folder / "out";
  vexil::fuzz::WriteFile(folder / "archive.zip", vexil::fuzz::Bytes(data, size));
  std::string error;
  vexil::Unzip((folder / "archive.zip").string(), target.string(), error);
  // Nothing may land beside the target folder.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto name = entry.path().filename();
    if (name != "archive.zip" && name != "out") std::abort();
  }
  // Keeps extracted files from piling up between inputs; a failed removal is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
  return 0;
}
