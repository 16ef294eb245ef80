#pragma once

#include <string>

namespace vexil {

// Extracts the zip archive `from` into the folder `toPath` (created when
// missing). An archive with an entry that is absolute or climbs out with
// ".." is refused as a whole before anything is written. False with `error`
// set on any failure.
bool Unzip(const std::string& from, const std::string& toPath, std::string& error);

// Whether an entry name stays inside the target folder.
bool IsSafeZipEntry(const std::string& name);

}  // namespace vexil
