#pragma once

namespace vexil {

// A record of the lower library: its row member is defined beside it, its
// work member by the higher library, where nothing opening this header
// would look for it.
class TRecordFixture {
 public:
  int Row();
  int Work();
  // Inline, so weak wherever it is used: not a definition of its own.
  int Inline() { return 4; }
};

}  // namespace vexil
