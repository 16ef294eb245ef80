#pragma once

#include "setup/PTypes.h"

// The program's page sequence (filled once by its configuration) and the
// questions the wizard asks of it. Positions count from 0.
namespace vexil::setup {

TInstallPages& InstallPages();
void AddInstallPage(TInstallPages& pages, TInstallPage page);
// The page at `position`, ipWelcome beyond the end.
TInstallPage GetInstallPage(int position);
int GetLastPageIndex();
TInstallPage GetLastPage();
// With offset 0 the position of the first occurrence of `page`; otherwise
// that position plus the offset; false when absent or outside the sequence.
bool FindPageIndex(TInstallPage page, int offset, int& index);
bool GetRelativePage(TInstallPage page, int offset, TInstallPage& result);
bool GetNeighbourPage(TInstallPage page, bool forward, TInstallPage& result);

}  // namespace vexil::setup
