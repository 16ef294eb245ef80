#include "low/Record.h"

namespace vexil {

int TRecordFixture::Row() {
  return 1;
}

}  // namespace vexil
