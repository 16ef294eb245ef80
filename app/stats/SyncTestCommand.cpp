/*
 * Turns the text of a test command into its kind, a word fit for the log, and a login's
 * parameters. LoginEntries cuts the text into entries and ApplyLoginEntries writes them to the
 * parameter list in order, so a later value for a name replaces an earlier one. Quotes are read by
 * one scanner, used for whole entries and again for the value after the equals sign.
 */
#include "app/stats/SyncTestCommand.h"

#include <string_view>

namespace vexil::SyncTestCommand {
namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ';';

bool StartsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Blanks and control characters separate entries like the delimiter.
bool IsBlank(char c) {
  // Without the cast, bytes above 127 would be negative where char is signed and would split UTF-8
  // text.
  return static_cast<unsigned char>(c) <= ' ';
}

// The quoted text that starts at `pos` (on the opening quote), "" read as
// one quote; `pos` ends after the closing quote, or at the end of the text
// when there is none.
std::string QuotedAt(const std::string& text, std::size_t& pos) {
  std::string value;
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] != kQuote) {
      value += text[pos];
    } else if (pos + 1 < text.size() && text[pos + 1] == kQuote) {
      value += kQuote;
      ++pos;
    } else {
      ++pos;
      break;
    }
  }
  return value;
}

std::string Dequoted(const std::string& value) {
  if (value.empty() || value.front() != kQuote) return value;
  std::size_t pos = 0;
  return QuotedAt(value, pos);
}

}  // namespace

TKind KindOf(const std::string& Cmd) {
  if (!StartsWith(Cmd, "SYNCTEST_")) return TKind::None;
  if (StartsWith(Cmd, "SYNCTEST_UNJOIN")) return TKind::Unjoin;
  if (StartsWith(Cmd, "SYNCTEST_CLOSE_APP")) return TKind::CloseApp;
  if (StartsWith(Cmd, "SYNCTEST_LOGIN")) return TKind::Login;
  return TKind::None;
}

std::string LoggedWord(const std::string& Cmd) {
  // Without a separator `end` is npos and the whole text is returned.
  const std::size_t end = Cmd.find_first_of(std::string_view("|; \t\r\n", 6));
  return Cmd.substr(0, end);
}

std::vector<std::string> LoginEntries(const std::string& Cmd) {
  const std::size_t bar = Cmd.find('|');
  const std::string text = bar == std::string::npos ? Cmd : Cmd.substr(bar + 1);
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (IsBlank(text[pos]) || text[pos] == kDelimiter) {
      ++pos;
      continue;
    }
    std::string entry;
    // Quotes protect separators only at the start of an entry: "name=a;b" in quotes stays one
    // entry, while name="a;b" is cut at the semicolon.
    if (text[pos] == kQuote) {
      entry = QuotedAt(text, pos);
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != kDelimiter) ++pos;
      entry = text.substr(start, pos - start);
    }
    if (!entry.empty()) entries.push_back(entry);
  }
  return entries;
}

void ApplyLoginEntries(const std::vector<std::string>& entries, TParamList& params) {
  for (const std::string& entry : entries) {
    const std::size_t equals = entry.find('=');
    // The first equals sign divides, so a=b=c sets a to b=c; "name=" has no value and is handled
    // below as a switch, with its sign.
    if (equals != std::string::npos && equals + 1 < entry.size()) {
      params.SetValue(entry.substr(0, equals), Dequoted(entry.substr(equals + 1)));
    } else if (params.IndexOf(entry) < 0) {
      params.Add(entry);
    }
  }
}

}  // namespace vexil::SyncTestCommand
