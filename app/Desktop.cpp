/*
 * Defines the application state's constructor and destructor, both defaulted, out of line.
 */
#include "app/Desktop.h"

namespace vexil {

TDesktop::TDesktop() = default;
TDesktop::~TDesktop() = default;

}  // namespace vexil
