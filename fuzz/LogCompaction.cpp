// Compacting the lines of a log before it is sent.
#include <sstream>
#include <vector>

#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/LogSendSession.h"
#include "fuzz/FuzzSupport.h"

// Splits the input at newlines, hands the lines to CompactLogLines and aborts if more come back
// than went in. The desktop object is installed once, on the first call, and then serves the later
// inputs too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool state = [] {
    vexil::gDesktop.Set(std::make_unique<vexil::TDesktop>());
    return true;
  }();
  (void)state;
  std::vector<std::string> lines;
  std::istringstream in{std::string(vexil::fuzz::Bytes(data, size))};
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::size_t before = lines.size();
  vexil::CompactLogLines(lines, "Session log sending...");
  if (lines.size() > before) std::abort();  // compaction never adds lines
  return 0;
}
