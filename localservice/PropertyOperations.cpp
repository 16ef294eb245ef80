#include "localservice/SoapCall.h"

namespace vexil {

void AddPropertyOperations(TSoapHandlers&) {}

}  // namespace vexil
