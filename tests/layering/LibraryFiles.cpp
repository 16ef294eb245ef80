/*
 * Walks a folder tree recursively and hands each regular file it meets to a callback.
 */
#include "LibraryFiles.h"

namespace vexil::test {

namespace fs = std::filesystem;

void ForEachLibraryFile(const fs::path& top, const std::function<void(const fs::path&)>& visit) {
  if (!fs::is_directory(top)) return;
  for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
       ++it) {
    if (it->is_directory() && it->path().filename() == "tests") {
      // Takes effect at the next ++it, which then steps past the folder's contents.
      it.disable_recursion_pending();
    } else if (it->is_regular_file()) {
      visit(it->path());
    }
  }
}

}  // namespace vexil::test
