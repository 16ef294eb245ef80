#pragma once

#include <string>

namespace vexil {

// The folder picker's window as TInterfaceController::AdvSelectDirectory
// drives it; the windows layer binds one under kPathDialogForm in the
// controller's form factories. Used on the main thread only.
class IPathDialogForm {
 public:
  virtual ~IPathDialogForm() = default;
  virtual void SetCaption(const std::string& Caption) = 0;
  // The texts of the accept, cancel and new-folder buttons.
  virtual void SetButtonTexts(const std::string& OK, const std::string& Cancel,
                              const std::string& Create) = 0;
  // The folder shown selected at the start; empty: the top of the tree.
  virtual void SetPath(const std::string& Path) = 0;
  // Shows the window modally; true when it was closed with OK.
  virtual bool ShowModal() = 0;
  // The folder selected when the window closed; empty when none.
  virtual std::string GetPath() const = 0;
};

inline constexpr const char* kPathDialogForm = "IPathDialogForm";

}  // namespace vexil
