#pragma once

#include <memory>
#include <string>

#include "foundation/IPathDialogForm.h"

class QFileDialog;

namespace vexil {

// The folder picker: a folder tree of the file system (folders only) with
// OK, Cancel and a new-folder button, at least 330 by 362 pixels. Made,
// shown and freed on the main thread.
class TPathDialogForm : public IPathDialogForm {
 public:
  TPathDialogForm();
  ~TPathDialogForm() override;

  void SetCaption(const std::string& Caption) override;
  void SetButtonTexts(const std::string& OK, const std::string& Cancel,
                      const std::string& Create) override;
  void SetPath(const std::string& Path) override;
  bool ShowModal() override;
  std::string GetPath() const override;

  // The toolkit's window, for tests that look at it.
  QFileDialog* Dialog() const { return dialog_.get(); }

 private:
  std::unique_ptr<QFileDialog> dialog_;
};

// Binds the picker in the interface controller's form factories.
void RegisterPathDialogForm();

}  // namespace vexil
