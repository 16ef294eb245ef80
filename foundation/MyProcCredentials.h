#pragma once

#include <string>
#include <string_view>

namespace vexil::TMyProc {

// The MD5 of the UTF-8 bytes of s as 32 lower-case hex digits ("" on failure).
std::string GetStringMD5(std::string_view s);

// The form in which passwords travel to the service and are kept: "md5:" and
// the MD5 of the build's password salt followed by the password. A text
// already in that form is returned as it is.
std::string passwordToMD5(std::string_view psw);

// The reversible scrambling of the login (useMA false) and of the password
// in its "md5:" form (useMA true, which also binds it to this computer) kept
// in the user options: decimal digits only, three per character. A text
// with characters beyond U+00FF is scrambled as its UTF-8 bytes, marked by a
// leading "000". Texts with NUL cannot be scrambled and give "".
std::string EncodePwd(std::string_view pwd, bool useMA);
// The inverse with the same useMA; with useMA the result always begins with
// "md5:", and a value bound to another computer keeps that computer's prefix
// (so it no longer matches the password). A text that is not in the
// scrambled form gives "". `boundHere`, when given, tells whether the value
// carried this computer's prefix.
std::string DecodePwd(std::string_view pwd, bool useMA, bool* boundHere = nullptr);

}  // namespace vexil::TMyProc
