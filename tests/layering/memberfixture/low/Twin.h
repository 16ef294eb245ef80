#pragma once

namespace vexil {

// A name the higher library declares too (high/Twin.h): a member defined in
// either library is at home.
struct TTwinFixture {
  int Count();
};

}  // namespace vexil
