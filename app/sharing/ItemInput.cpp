/*
 * Splits address text typed by a user into items and renames one item inside its folder.
 * SplitInviteItems walks the text once with a single position, which QuotedItem moves past each
 * quoted item. RenameLeaf lets IsLeafName refuse a bad new name before LocalDisk is called.
 */
#include "app/sharing/ItemInput.h"

#include "foundation/Globals.h"
#include "foundation/LocalDisk.h"
#include "foundation/Log.h"
#include "foundation/MyProcPaths.h"

namespace vexil {
namespace {

constexpr char kDelimiter = ';';
constexpr char kQuote = '"';

// NUL is not blank, so it stays part of an unquoted item; the cast keeps bytes from 0x80 up from
// comparing as negative.
bool IsBlank(char c) {
  return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

// The quoted item at `at` (on its opening quote); `at` ends after the
// closing quote, or at the end of an unclosed one.
std::string QuotedItem(const std::string& text, std::size_t& at) {
  std::string item;
  ++at;
  while (at < text.size()) {
    if (text[at] == kQuote) {
      // A doubled quote adds one and reading goes on, so "a""b" within its quotes gives a"b.
      if (at + 1 < text.size() && text[at + 1] == kQuote) {
        item += kQuote;
        at += 2;
        continue;
      }
      ++at;
      break;
    }
    item += text[at++];
  }
  return item;
}

}  // namespace

std::vector<std::string> SplitInviteItems(const std::string& AText) {
  std::string text = AText;
  for (char& c : text) {
    if (c == ' ' || c == ',') c = kDelimiter;
  }
  std::vector<std::string> items;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && IsBlank(text[at])) ++at;
  };
  skipBlanks();
  while (at < text.size()) {
    if (text[at] == kQuote) {
      items.push_back(QuotedItem(text, at));
    } else {
      // Standing on a delimiter this takes nothing and adds an empty item: "a, b" becomes "a;;b"
      // and gives "a", "", "b".
      const std::size_t start = at;
      while (at < text.size() && !IsBlank(text[at]) && text[at] != kDelimiter) ++at;
      items.push_back(text.substr(start, at - start));
    }
    skipBlanks();
    if (at < text.size() && text[at] == kDelimiter) {
      // The loop ends with the text, so the empty item after a final delimiter must be added here:
      // "a;" gives "a" and "".
      if (at + 1 == text.size()) items.emplace_back();
      ++at;
      skipBlanks();
    }
  }
  return items;
}

bool IsLeafName(const std::string& AName) {
  return !AName.empty() && AName != "." && AName != ".." && AName.find('/') == std::string::npos &&
         AName.find('\0') == std::string::npos;
}

bool RenameLeaf(const std::string& ADirectory, const std::string& AOldName,
                const std::string& ANewName, const char* context) {
  if (!IsLeafName(ANewName)) {
    if (TLog* log = gLog.Get()) log->AddText("Not a name: \"" + ANewName + "\"", context);
    return false;
  }
  // Tested after the name check, so a bad name is refused even when it is unchanged.
  if (ANewName == AOldName) return true;
  const int error = LocalDisk::Rename(TMyProc::ToPath(ADirectory, AOldName),
                                      TMyProc::ToPath(ADirectory, ANewName));
  if (error != 0) {
    if (TLog* log = gLog.Get()) {
      log->AddText(
          "Renaming \"" + AOldName + "\" to \"" + ANewName + "\": " + LocalDisk::ErrorText(error),
          context);
    }
    return false;
  }
  return true;
}

}  // namespace vexil
