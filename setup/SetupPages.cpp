/*
 * Keeps the wizard's page sequence in one shared list and answers lookups by position or by
 * distance from a page. Pages must be added in the order they are shown, since neighbours are
 * found by position alone.
 */
#include "setup/SetupPages.h"

#include <algorithm>

namespace vexil::setup {

TInstallPages& InstallPages() {
  static TInstallPages pages;
  return pages;
}

void AddInstallPage(TInstallPages& pages, TInstallPage page) {
  pages.push_back(page);
}

TInstallPage GetInstallPage(int position) {
  const TInstallPages& pages = InstallPages();
  return position >= 0 && position < static_cast<int>(pages.size())
             ? pages[static_cast<std::size_t>(position)]
             : TInstallPage::ipWelcome;
}

// The cast comes before the subtraction, so an empty sequence gives -1, which GetInstallPage turns
// into ipWelcome.
int GetLastPageIndex() {
  return static_cast<int>(InstallPages().size()) - 1;
}

TInstallPage GetLastPage() {
  return GetInstallPage(GetLastPageIndex());
}

bool FindPageIndex(TInstallPage page, int offset, int& index) {
  const TInstallPages& pages = InstallPages();
  const auto found = std::find(pages.begin(), pages.end(), page);
  if (found == pages.end()) return false;
  // With four pages, the last one plus 1 gives index 4 and false. `index` is written even then,
  // but stays untouched when the page is absent.
  index = static_cast<int>(found - pages.begin()) + offset;
  return index >= 0 && index <= GetLastPageIndex();
}

bool GetRelativePage(TInstallPage page, int offset, TInstallPage& result) {
  int index = 0;
  if (!FindPageIndex(page, offset, index)) return false;
  result = GetInstallPage(index);
  return true;
}

bool GetNeighbourPage(TInstallPage page, bool forward, TInstallPage& result) {
  return GetRelativePage(page, forward ? 1 : -1, result);
}

}  // namespace vexil::setup
