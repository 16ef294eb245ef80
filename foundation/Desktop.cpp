#include "foundation/Desktop.h"

namespace vexil {

TDesktop::TDesktop() = default;
TDesktop::~TDesktop() = default;

}  // namespace vexil
