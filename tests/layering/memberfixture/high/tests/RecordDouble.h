#pragma once

namespace vexil {

// A test double of the lower library's record under the same name: a tests/
// folder holds no library code, so it gives the name no second home.
class TRecordFixture {
 public:
  int Work() { return 0; }
};

}  // namespace vexil
