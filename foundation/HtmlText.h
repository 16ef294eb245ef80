#pragma once

#include <string>
#include <string_view>

namespace vexil {

// Names and addresses from the server or the user put into HTML code (a link
// code, a rich-text label) must stay text, never become markup: the five
// characters that HTML gives a meaning are written as their entities, in
// element content and in quoted attributes alike. Pure function, any thread.
std::string EscapeHtml(std::string_view text);

}  // namespace vexil
