#include "app/controls/AutoComplete.h"

#include <QLineEdit>
#include <QPointer>

#include <map>

#include "app/controls/EnumString.h"

namespace vexil {
namespace {

// Edit handles lie far above the message bus's window handles, so that the
// two are never taken for each other.
constexpr WindowHandle kFirstEditHandle = WindowHandle{1} << 40;

struct TEdits {
  std::map<WindowHandle, QPointer<QLineEdit>> byHandle;
  WindowHandle next = kFirstEditHandle;
};

TEdits& Edits() {
  static TEdits edits;
  return edits;
}

}  // namespace

WindowHandle TAutoComplete::EditHandle(QLineEdit* Edit) {
  if (Edit == nullptr) return 0;
  TEdits& edits = Edits();
  for (const auto& [handle, edit] : edits.byHandle) {
    if (edit == Edit) return handle;
  }
  const WindowHandle handle = edits.next++;
  edits.byHandle[handle] = Edit;
  QObject::connect(Edit, &QObject::destroyed, [handle] { Edits().byHandle.erase(handle); });
  return handle;
}

bool TAutoComplete::Init(WindowHandle AEdit, IEnumString* Strings) {
  const auto found = Edits().byHandle.find(AEdit);
  if (found == Edits().byHandle.end() || found->second.isNull()) return false;
  return AttachAutoComplete(found->second.data(), Strings) != nullptr;
}

}  // namespace vexil
