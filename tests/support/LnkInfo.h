#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace vexil::test {

// What lnkinfo (liblnk), an independent reader of the Shell Link format,
// prints for the file, its errors included.
inline std::string LnkInfo(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("lnkinfo '" + path + "' 2>&1").c_str(), "r"),
                                             pclose);
  std::string out;
  std::array<char, 512> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

}  // namespace vexil::test
