#pragma once

#include <string>

// The resources the setup programs carry (language documents, the payload,
// the extraction plug-in), by name without regard to case.
namespace vexil::setup {

bool ResourceExists(const std::string& name);
// The resource's bytes into `stream`; false when it is missing.
bool ResourceToStream(const std::string& name, std::string& stream);
// Writes the resource to a new file at `path` (an existing file or link is
// replaced, never written through); true when the file is complete.
bool ResourceToFile(const std::string& name, const std::string& path);

}  // namespace vexil::setup
