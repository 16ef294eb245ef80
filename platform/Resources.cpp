/*
 * Holds a process-wide list of named byte ranges: registration objects append to it, and a lookup
 * scans it from the front, so the first of two equal names wins.
 */
#include "platform/Resources.h"

#include <strings.h>

#include <string>
#include <vector>

namespace vexil {
namespace {

struct TResourceEntry {
  std::string name;
  // Only a view: the registered range must outlive the table.
  std::string_view bytes;
};

std::vector<TResourceEntry>& Table() {
  // Built on first use, so registrations before main find it ready.
  static std::vector<TResourceEntry> table;
  return table;
}

}  // namespace

std::optional<std::string_view> FindResource(std::string_view name) {
  const std::string wanted(name);
  for (const TResourceEntry& entry : Table()) {
    if (strcasecmp(entry.name.c_str(), wanted.c_str()) == 0) {
      return entry.bytes;
    }
  }
  return std::nullopt;
}

TResourceRegistration::TResourceRegistration(const char* name, const unsigned char* begin,
                                             const unsigned char* end) {
  Table().push_back({name, std::string_view(reinterpret_cast<const char*>(begin),
                                            static_cast<std::size_t>(end - begin))});
}

}  // namespace vexil
