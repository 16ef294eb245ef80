#pragma once

#include <string>

namespace vexil::test {

// The configuration of the tests' own session buses: any peer may own a
// name, send and eavesdrop, as on a session bus, but the bus knows no
// service folders, so a call to a name nobody owns (the file manager's, the
// accessibility bus's) is refused at once instead of starting the
// machine's program for it.
inline std::string TestBusConfig() {
  return "<busconfig>\n  <type>session</type>\n"
         "  <listen>unix:tmpdir=/tmp</listen>\n  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
         "  </policy>\n</busconfig>\n";
}

}  // namespace vexil::test
