#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WindowMessages.h"
#include "platform/MessageBus.h"

namespace vexil::TLocalProc {

// The MD5 of the text's UTF-8 bytes as 32 lower-case hexadecimal digits.
// It names the transfers' part files, the preview cache and message ids.
std::string GetStringMD5(const std::string& S);

// The MD5 of a file's content as 32 lower-case hexadecimal digits; "" at
// once for a missing file. A busy file is tried again every second (the
// program's abortable wait) up to maxAttempts times (without end for 0 or
// less), then the failure "File in use: <name>" is logged and "" returned.
std::string GetFileMD5(const std::string& FileName, int maxAttempts);

// The SHA-1 of a file's content (20 bytes); empty for a missing file. Each
// busy attempt tells the main window synchronously (WM_SHOW_BALLOON_HINT, a
// warning with the text as payload) before the next try a second later.
std::vector<std::uint8_t> GetFileSha1(const std::string& FileName, int maxAttempts);

}  // namespace vexil::TLocalProc
