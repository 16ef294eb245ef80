// Reading the user's options.xml.
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/UserOptions.h"
#include "fuzz/FuzzSupport.h"

// Writes the input as options.xml in a scratch folder and has a fresh TUserOptions load it.
// Nothing is checked afterwards: only a crash or an escaping exception counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path folder = vexil::fuzz::Scratch() / "options";
  static const bool state = [] {
    vexil::gDesktop.Set(std::make_unique<vexil::TDesktop>());
    return true;
  }();
  (void)state;
  vexil::fuzz::WriteFile(folder / "options.xml", vexil::fuzz::Bytes(data, size));
  vexil::TUserOptions options;
  options.Path = folder.string();
  options.Load();
  return 0;
}
