// The higher library: the lower record's misplaced member and its own twin.
#include "high/Twin.h"
#include "low/Record.h"

namespace vexil {

int TRecordFixture::Work() {
  const auto step = [this] { return Inline(); };
  return step() + 1;
}

int TTwinFixture::Count() {
  return 2;
}

}  // namespace vexil
