#pragma once

#include <string>

#include "foundation/MyProcClipboard.h"

namespace vexil {

// The desktop's clipboard through the toolkit's application clipboard.
// Main thread; without an application object it holds nothing and takes
// nothing.
class TQtClipboard : public IClipboard {
 public:
  void SetText(const std::string& AText) override;
  std::string Text() override;
};

// Binds the clipboard in the interface controller's window factories.
void RegisterClipboard();

}  // namespace vexil
