/*
 * Turns version texts and numbers into four-part versions, compares them and writes them back as
 * text. ParseVersion strips a leading "v" and hands the rest to the dotted or the dotless reader,
 * which fill the parts from left to right and stop at the first one that is not a number.
 * StrToVersion and IntToVersion build on it and replace a failure by the clean version.
 */
#include "foundation/MyProcVersions.h"

#include <charconv>
#include <limits>
#include <optional>

#include "foundation/BuildSettings.h"

namespace vexil::TMyProc {

namespace {

// A 32-bit number in decimal with an optional sign; nothing else may follow.
std::optional<int32_t> ToInt32(std::string_view text) {
  // std::from_chars takes a minus sign but no plus, so the plus is dropped first.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// Stores the number in `part`; false when the text is not one.
bool ReadPart(std::string_view text, int32_t& part) {
  const auto value = ToInt32(text);
  if (value) {
    part = *value;
  }
  return value.has_value();
}

// Takes the text up to the next "." (or to the end) off `rest`, with the dot.
std::string_view TakeDotted(std::string_view& rest) {
  const size_t dot = rest.find('.');
  const std::string_view part = rest.substr(0, dot);
  // A trailing dot leaves `rest` empty, so "1.2." reads like "1.2"; an empty part between two dots
  // fails in ReadPart.
  rest.remove_prefix(dot == std::string_view::npos ? rest.size() : dot + 1);
  return part;
}

bool ParseDotted(std::string_view rest, TProgramVersion& V) {
  if (!ReadPart(TakeDotted(rest), V.MajorVer)) {
    return false;
  }
  if (rest.empty()) {
    return true;
  }
  if (!ReadPart(TakeDotted(rest), V.MinorVer)) {
    return false;
  }
  if (rest.empty()) {
    return true;
  }
  if (!ReadPart(TakeDotted(rest), V.Release)) {
    return false;
  }
  // The build takes all that is left, so a fifth part fails: "7.1" is not a whole number.
  return rest.empty() || ReadPart(rest, V.Build);
}

bool ParseDotless(std::string_view rest, TProgramVersion& V, bool ANoBuildsWhenNoDots) {
  if (!ReadPart(rest.substr(0, 1), V.MajorVer)) {
    return false;
  }
  rest.remove_prefix(1);
  if (rest.empty()) {
    return true;
  }
  if (!ReadPart(rest.substr(0, 1), V.MinorVer)) {
    return false;
  }
  rest.remove_prefix(1);
  if (!ANoBuildsWhenNoDots) {
    if (rest.empty()) {
      return true;
    }
    if (!ReadPart(rest.substr(0, 1), V.Release)) {
      return false;
    }
    rest.remove_prefix(1);
    return rest.empty() || ReadPart(rest, V.Build);
  }
  return rest.empty() || ReadPart(rest, V.Release);
}

bool IsV(char c) {
  return c == 'v' || c == 'V';
}

}  // namespace

bool ParseVersion(std::string_view S, TProgramVersion& V, bool ANoBuildsWhenNoDots) {
  // Parts that the text does not name must read as 0, whatever V held before.
  V = GetCleanVersion();
  // The dot of "V.4.0" has to go with the letter, or the first part would be empty and the parse
  // would fail.
  if (S.size() >= 2 && IsV(S[0]) && S[1] == '.') {
    S.remove_prefix(2);
  }
  if (!S.empty() && IsV(S[0])) {
    S.remove_prefix(1);
  }
  if (S.empty()) {
    return false;
  }
  return S.find('.') != std::string_view::npos ? ParseDotted(S, V)
                                               : ParseDotless(S, V, ANoBuildsWhenNoDots);
}

TProgramVersion StrToVersion(std::string_view S, bool ANoBuildsWhenNoDots) {
  TProgramVersion V;
  // Drops the parts that a failed parse may have left in V.
  return ParseVersion(S, V, ANoBuildsWhenNoDots) ? V : GetCleanVersion();
}

TProgramVersion IntToVersion(int64_t I, bool ANoBuildsWhenNoDots) {
  // A negative number gives the clean version, because its "-" alone is taken as the major part.
  return StrToVersion(std::to_string(I), ANoBuildsWhenNoDots);
}

TProgramVersion GetCleanVersion() {
  return {};
}

bool IsVersionClean(const TProgramVersion& V) {
  return V == GetCleanVersion();
}

int CompareVersion(const TProgramVersion& A, const TProgramVersion& B, bool AIgnoreBuilds) {
  // Subtracted in 64 bits, since two 32-bit parts can lie further apart than an int holds. 1.2.29
  // against 1.3.0 gives -1 from the minor part, and the release is not looked at.
  const int64_t differences[] = {
      int64_t{A.MajorVer} - B.MajorVer,
      int64_t{A.MinorVer} - B.MinorVer,
      int64_t{A.Release} - B.Release,
      AIgnoreBuilds ? 0 : int64_t{A.Build} - B.Build,
  };
  for (const int64_t d : differences) {
    if (d != 0) {
      // Parts are 32-bit, so a difference may not fit: keep its sign.
      constexpr int64_t kMax = std::numeric_limits<int>::max();
      return static_cast<int>(d > kMax ? kMax : (d < -kMax ? -kMax : d));
    }
  }
  return 0;
}

bool IsVersionEqual(const TProgramVersion& A, const TProgramVersion& B, bool AIgnoreBuilds) {
  return CompareVersion(A, B, AIgnoreBuilds) == 0;
}

std::string VersionToStr(const TProgramVersion& V, bool AWithBuild, bool AWithDots,
                         bool AWithVChar) {
  const std::string dot = AWithDots ? "." : "";
  std::string text = AWithVChar ? "v" : "";
  text += std::to_string(V.MajorVer) + dot + std::to_string(V.MinorVer) + dot +
          std::to_string(V.Release);
  if (AWithBuild) {
    text += dot + std::to_string(V.Build);
  }
  return text;
}

TProgramVersion VersionToShort(const TProgramVersion& V) {
  TProgramVersion shortVersion = V;
  shortVersion.Build = 0;
  return shortVersion;
}

TProgramVersion GetAppVersionEx() {
  return {build::kVersionMajor, build::kVersionMinor, build::kVersionRelease, build::kVersionBuild};
}

}  // namespace vexil::TMyProc
