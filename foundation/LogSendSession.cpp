#include "foundation/LogSendSession.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <utility>

#include "foundation/Desktop.h"
#include "foundation/Log.h"
#include "foundation/TextTable.h"
#include "platform/Http.h"

namespace vexil {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparator = "|||";

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto sep = line.find(kSeparator);
    fields.push_back(line.substr(0, sep));
    if (sep == std::string_view::npos) return fields;
    line.remove_prefix(sep + kSeparator.size());
  }
}

using Key = std::optional<std::pair<std::string, std::string>>;

// (method, exception text); none for a line too short or with either empty.
Key LineKey(const std::string& line) {
  const auto fields = SplitFields(line);
  if (fields.size() < 5 || fields[2].empty() || fields[4].empty()) return std::nullopt;
  return std::make_pair(std::string(fields[2]), std::string(fields[4]));
}

// A count: digits only, small enough for an int; a longer number (an id in
// a message) is text, so that no line can make the compaction fail.
std::optional<long long> CountOf(std::string_view text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool IsNumber(std::string_view text) {
  return CountOf(text).has_value();
}

// The count field: the first field between two separators; "[c]" counts 0.
long long GetCountColumn(const std::string& line) {
  const auto fields = SplitFields(line);
  for (size_t i = 1; i + 1 < fields.size(); ++i) {
    if (const auto count = CountOf(fields[i])) return *count;
  }
  return 0;
}

// Puts `count` in place of the first number between two separators.
void ReplaceCount(std::string& line, long long count) {
  size_t start = line.find(kSeparator);
  while (start != std::string::npos) {
    start += kSeparator.size();
    const size_t end = line.find(kSeparator, start);
    if (end == std::string::npos) return;
    if (IsNumber(std::string_view(line).substr(start, end - start))) {
      line.replace(start, end - start, std::to_string(count));
      return;
    }
    start = end;
  }
}

void ReplaceAll(std::string& line, const std::string& from, const std::string& to) {
  for (size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size())) {
    line.replace(at, from.size(), to);
  }
}

void DropBeforeLastUpload(std::vector<std::string>& lines, const std::string& sendStartText) {
  if (sendStartText.empty()) return;
  for (size_t i = lines.size(); i-- > 0;) {
    if (lines[i].find(sendStartText) != std::string::npos) {
      lines.erase(lines.begin(), lines.begin() + static_cast<long>(i) + 1);
      return;
    }
  }
}

void CountRuns(std::vector<std::string>& lines) {
  // Every line but the last is examined on its own.
  for (size_t i = 0; i + 1 < lines.size();) {
    CheckExit(true);
    if (lines[i].empty() || lines[i][0] == '!') {
      lines.erase(lines.begin() + static_cast<long>(i));
      continue;
    }
    const Key key = LineKey(lines[i]);
    if (key) {
      size_t run = 1;
      while (i + run < lines.size() && LineKey(lines[i + run]) == key) ++run;
      ReplaceAll(lines[i], "[c]", std::to_string(run));
      lines.erase(lines.begin() + static_cast<long>(i) + 1,
                  lines.begin() + static_cast<long>(i + run));
    }
    ++i;
  }
}

void FoldPairs(std::vector<std::string>& lines) {
  for (size_t j = 0; j + 4 < lines.size();) {
    CheckExit(true);
    const Key first = LineKey(lines[j]);
    const Key second = LineKey(lines[j + 1]);
    if (!first) {
      j += 1;
      continue;
    }
    if (!second) {
      j += 2;
      continue;
    }
    long long sumFirst = 0, sumSecond = 0;
    while (j + 3 < lines.size() && LineKey(lines[j + 2]) == first &&
           LineKey(lines[j + 3]) == second) {
      sumFirst += GetCountColumn(lines[j + 2]);
      sumSecond += GetCountColumn(lines[j + 3]);
      lines.erase(lines.begin() + static_cast<long>(j) + 2,
                  lines.begin() + static_cast<long>(j) + 4);
    }
    if (sumFirst != 0) ReplaceCount(lines[j], GetCountColumn(lines[j]) + sumFirst);
    if (sumSecond != 0) ReplaceCount(lines[j + 1], GetCountColumn(lines[j + 1]) + sumSecond);
    j += (sumFirst != 0 || sumSecond != 0) ? 2 : 1;
  }
}

std::string TrimBlanks(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

std::vector<std::string> LoadLines(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw TMyException("Cannot open " + fileName);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.bad()) throw TMyException("Cannot read " + fileName);
  return lines;
}

}  // namespace

std::string LogUploadUrl(const std::string& site) {
  std::string base = site.find("://") == std::string::npos ? "http://" + site : site;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/dev/logsoaperror.jsp";
}

void CompactLogLines(std::vector<std::string>& lines, const std::string& sendStartText) {
  CheckExit(true);
  DropBeforeLastUpload(lines, sendStartText);
  CheckExit(true);
  CountRuns(lines);
  CheckExit(true);
  FoldPairs(lines);
  CheckExit(true);
  if (!lines.empty() && !lines.back().empty() && lines.back()[0] == '!') lines.pop_back();
}

bool TLogSendSessions::Start(const std::function<bool()>& wanted, std::function<void()> body) {
  std::lock_guard lock(mutex_);
  if (paused_ > 0 || !wanted()) return false;
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  running_.push_back({std::thread([body = std::move(body), done] {
                        body();
                        done->store(true);
                      }),
                      done});
  return true;
}

void TLogSendSessions::JoinAll() {
  std::list<Running> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(running_);
  }
  for (auto& r : all) r.thread.join();
}

void TLogSendSessions::WithoutUploads(const std::function<void()>& work) {
  {
    std::lock_guard lock(mutex_);
    ++paused_;
  }
  struct Resume {
    TLogSendSessions& sessions;
    ~Resume() {
      std::lock_guard lock(sessions.mutex_);
      --sessions.paused_;
    }
  } resume{*this};
  JoinAll();
  work();
}

void TLogSendSessionThread::Execute() {
  std::string result;
  try {
    result = Upload();
  } catch (...) {
  }
  log_.AddText(TranslatedText("Common", "logSended") + ": " + result, "<no>", false);
}

// Sends the copy; the result text of the service, empty when nothing was sent.
std::string TLogSendSessionThread::Upload() {
  const auto params = log_.UploadParams();
  std::error_code ec;
  if (!params || !gDesktop.Get() || CheckExit(false) || _FileName.empty() ||
      !fs::exists(_FileName, ec)) {
    log_.AddText("FileName is empty or temp log file does not exist",
                 "TLogSendSessionThread.Execute", true);
    return {};
  }
  try {
    THttpClient client;
    client.followRedirects = true;
    client.headers = {{"Connection", "close"}};
    client.maxBodyBytes = 1u << 20;  // the service answers with a short text
    client.proxy = params->proxy;
    client.timeouts = params->timeouts;
    client.abort = [] { return CheckExit(false); };
    std::vector<THttpFormField> fields = {{"version", params->version}, {"login", params->login}};
    CheckExit(true);
    std::vector<std::string> lines;
    try {
      lines = LoadLines(_FileName);
    } catch (const std::exception& e) {
      log_.AddException("TLogSendSessionThread.Execute(LoadFromFile: " +
                            std::to_string(fs::file_size(_FileName, ec)) + ")",
                        e);
      if (dynamic_cast<const std::bad_alloc*>(&e)) fs::remove(_FileName, ec);
      throw TEmptyException();
    }
    CompactLogLines(lines, TranslatedText("Common", "logSendStart"));
    for (size_t i = 0; i < lines.size(); ++i) {
      fields.push_back({"err" + std::to_string(i), lines[i]});
    }
    const auto response = client.PostMultipart(LogUploadUrl(params->host), fields);
    std::string result = TrimBlanks(response.body);
    if (result.empty()) result = "OK";
    log_.Clear(true);
    fs::remove(_FileName, ec);
    return result;
  } catch (const TEmptyException&) {
    // Stopping, or the copy could not be read: it stays for the next start.
  } catch (const EHttpAborted&) {
    // Given up because the program stops; the copy stays as well.
  } catch (const std::exception& e) {
    log_.AddException("TLogSendSessionThread.Execute(1)", e);
  }
  return {};
}

}  // namespace vexil
