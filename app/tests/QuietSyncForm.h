#pragma once

#include "app/forms/SyncFormController.h"

namespace vexil::test {

// The parts of a controller test's fake window that the test leaves alone:
// building, texts and the busy state do nothing, Show and Close go through
// SetVisible as the real window's do, it is never shown modally and has no
// handle on the message bus. A fake lists it beside its form interface.
class TQuietSyncForm : public virtual ISyncForm {
 public:
  void InitForm() override {}
  void SetControls() override {}
  void SetTranslation() override {}
  void Close() override { SetVisible(false); }
  void Hide() override {}
  int ShowModal() override { return 0; }
  void Show() override { SetVisible(true); }
  void Processing(bool) override {}
  WindowHandle GetHandle() override { return 0; }
};

}  // namespace vexil::test
