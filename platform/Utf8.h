#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexil {

// Strict UTF-8 of text that comes from outside: no overlong forms, no
// surrogates, nothing above U+10FFFF. Pure functions, any thread.

// Reads the character at `pos` into `cp` and moves `pos` past it; false
// (pos unchanged) for a malformed sequence or at the end.
bool NextCodePoint(std::string_view text, std::size_t& pos, char32_t& cp);
bool IsValidUtf8(std::string_view text);
// The longest start of valid UTF-8 `text` of at most `maxBytes` bytes that
// ends between two characters.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);
// The start of UTF-8 `text` that holds at most `maxChars` characters (code
// points); a character is never cut in two.
std::string_view Utf8FirstChars(std::string_view text, std::size_t maxChars);
// Appends the UTF-8 bytes of the character `cp`.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace vexil
