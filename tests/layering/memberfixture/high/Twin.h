#pragma once

namespace vexil {

// The higher library's class of the name low/Twin.h declares.
struct TTwinFixture {
  int Count();
};

}  // namespace vexil
