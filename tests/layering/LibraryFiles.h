#pragma once

#include <filesystem>
#include <functional>

namespace vexil::test {

// Calls `visit` with every regular file below a library's folder `top`
// (nothing when there is no such folder). A tests/ folder holds no library
// code: it is not entered.
void ForEachLibraryFile(const std::filesystem::path& top,
                        const std::function<void(const std::filesystem::path&)>& visit);

}  // namespace vexil::test
