#include "localservice/SoapCall.h"

namespace vexil {

void AddSharingOperations(TSoapHandlers&) {}

}  // namespace vexil
