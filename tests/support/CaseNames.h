#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vexil::test {

// `text` as a part of a test's name: every character but ASCII letters,
// digits and '_' becomes '_'. The test names CTest lists are the program's
// own (cmake/Vexil.cmake discovers them without printed values), so they
// stay the same from build to build and can be handed to --gtest_filter.
inline std::string TestNamePart(std::string_view text) {
  std::string name(text);
  for (char& ch : name) {
    const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                       (ch >= '0' && ch <= '9') || ch == '_';
    if (!plain) ch = '_';
  }
  return name.empty() ? "_" : name;
}

// The name generator of a suite whose cases are records with a `name` or a
// `what` member: INSTANTIATE_TEST_SUITE_P(Prefix, Suite, Values(...), CaseNamed()).
// Two cases of one suite may not share a name; the test program refuses to
// start when they do.
struct CaseNamed {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    if constexpr (requires { info.param.name; }) {
      return TestNamePart(info.param.name);
    } else {
      return TestNamePart(info.param.what);
    }
  }
};

}  // namespace vexil::test
