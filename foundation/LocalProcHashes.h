#pragma once

#include <string>

namespace vexil::TLocalProc {

// The MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
// It names the transfers' part files, the preview cache and message ids.
std::string GetStringMD5(const std::string& S);

}  // namespace vexil::TLocalProc
