#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/controller/SecondaryWindows.h"
#include "app/forms/SyncFormController.h"
#include "model/SyncedItemRow.h"

namespace vexil {

// The lists of the links window by page: plain links, direct links, HTML
// code, forum code; kNoView for a page without one.
inline constexpr int kNoView = -1;

// The links window: the opener's SetMyItems (ILinksOpener) beside what its
// controller asks of it, in the controller's order. A view is a page's list (its page
// index). Main thread.
class ILinksForm : public virtual ISyncForm, public ILinksOpener {
 public:
  using ILinksOpener::Show;

  virtual void SetFonts() = 0;
  // SetControls and SetTranslation are ISyncForm's.
  virtual void SetActivePageIndex(int AIndex) = 0;
  virtual int GetActivePageIndex() = 0;
  // Each appends one row per text (nothing once the window closed).
  virtual void FillDirectLinksView(const std::vector<std::string>& AList) = 0;
  virtual void FillPlainLinksView(const std::vector<std::string>& AList) = 0;
  virtual void FillHTMLView(const std::vector<std::string>& AList) = 0;
  virtual void FillForumCodeView(const std::vector<std::string>& AList) = 0;
  // Each copy label: "copy all" with none or all of its list selected, else
  // "copy"; enabled only for a list with rows.
  virtual void CheckCopyLabels() = 0;
  // Processing(bool) is ISyncForm's: the busy overlay, the pages and Done.
  // No row or every row of the list selected.
  virtual bool CheckAllSelect(int AView) = 0;
  // The rows (all, or the selected) on the clipboard, one per line.
  virtual void CopyListItems(int AView, bool CopyAll) = 0;
  // Focuses the list and selects all its rows.
  virtual void SelectAll(int AView) = 0;
  virtual int GetViewFromPage(int APageIndex) = 0;
  // Copy and Copy All of the popup menu for the list's state.
  virtual void SetMenuItemStatus(int AView) = 0;
};

}  // namespace vexil
