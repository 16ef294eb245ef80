#include "localservice/SoapCall.h"

namespace vexil {

void AddTransferOperations(TSoapHandlers&) {}

}  // namespace vexil
