#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexil {

// A program, database or update version. The all-zero value is the "clean"
// version and stands for no version at all.
struct TProgramVersion {
  int32_t MajorVer = 0;
  int32_t MinorVer = 0;
  int32_t Release = 0;
  int32_t Build = 0;

  friend bool operator==(const TProgramVersion&, const TProgramVersion&) = default;
};

namespace TMyProc {

// Reads "1.2.29", "v1.2.29", "V.4.0.12.7" or the dotless "1229". Without dots
// every part is one character; ANoBuildsWhenNoDots gives the rest of the text
// to the release instead of the build ("1229" is 1.2.29.0 rather than 1.2.2.9).
// On false V may hold the parts read before the failure.
bool ParseVersion(std::string_view S, TProgramVersion& V, bool ANoBuildsWhenNoDots);
// ParseVersion, or the clean version when the text does not parse.
TProgramVersion StrToVersion(std::string_view S, bool ANoBuildsWhenNoDots);
TProgramVersion IntToVersion(int64_t I, bool ANoBuildsWhenNoDots);

TProgramVersion GetCleanVersion();
bool IsVersionClean(const TProgramVersion& V);

// The difference A minus B of the first part that differs (major, minor,
// release, then build unless AIgnoreBuilds): 0 equal, > 0 when A is newer.
int CompareVersion(const TProgramVersion& A, const TProgramVersion& B, bool AIgnoreBuilds);
bool IsVersionEqual(const TProgramVersion& A, const TProgramVersion& B, bool AIgnoreBuilds);

std::string VersionToStr(const TProgramVersion& V, bool AWithBuild, bool AWithDots,
                         bool AWithVChar);
TProgramVersion VersionToShort(const TProgramVersion& V);

// The version of the running program, as the build gave it.
TProgramVersion GetAppVersionEx();

}  // namespace TMyProc
}  // namespace vexil
