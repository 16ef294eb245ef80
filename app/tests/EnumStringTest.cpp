// The string enumerator and the login field's completion from the logins
// remembered in the registry.
#include "app/controls/EnumString.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/AppRegistry.h"
#include "tests/support/Sandbox.h"
#include "windows/tests/QtTestSupport.h"

namespace vexil::test {
namespace {

// The enumerator as its users hold it: one reference, released at the end.
struct Enumerator {
  explicit Enumerator(const std::vector<std::string>& strings) : ref(new TEnumString(strings)) {}
  TComPtr<IEnumString> ref;
  IEnumString* operator->() const { return ref.get(); }
};

// Positions are followed through one enumerator holding three strings, so the order of the calls
// matters: each expectation starts from where the one before it left off.
TEST(EnumString, NextSkipResetAndCloneWalkItsOwnCopy) {
  std::vector<std::string> logins = {"ann@example.com", "bob@example.com", "demo@example.com"};
  Enumerator e(logins);
  logins.clear();  // the enumerator keeps its copy
  std::array<std::string, 3> got;
  // Starts at a value no call here would return, so the 0 below shows that Next writes the count
  // even when asked for nothing.
  std::uint32_t fetched = 99;
  EXPECT_EQ(e->Next(0, got.data(), &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Next(3, got.data(), &fetched), S_FALSE);  // two were left
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], "bob@example.com");
  EXPECT_EQ(got[1], "demo@example.com");
  EXPECT_EQ(e->Next(1, got.data(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(e->Reset(), S_OK);
  // A single string may be asked for without a place for the count. This moves the position to 1,
  // with two strings left for the Skip below.
  EXPECT_EQ(e->Next(1, got.data(), nullptr), S_OK);
  EXPECT_EQ(got[0], "ann@example.com");
  EXPECT_EQ(e->Skip(5), S_FALSE);  // past the end: at the end
  EXPECT_EQ(e->Next(1, got.data(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  e->Reset();
  // Skipping exactly the three strings there are still succeeds; S_FALSE means fewer were left
  // than asked for.
  EXPECT_EQ(e->Skip(3), S_OK);

  // Starts as a valid pointer, so the null check shows that the refused Clone clears its result.
  IEnumString* clone = e.ref.get();
  EXPECT_EQ(e->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);

  Enumerator empty({});
  EXPECT_EQ(empty->Next(2, got.data(), &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(empty->Skip(0), S_OK);
  EXPECT_EQ(empty->Skip(1), S_FALSE);
}

class LoginCompletionTest : public SandboxTest {
 protected:
  // Qt widgets need the application object to exist before the first QLineEdit is made.
  static void SetUpTestSuite() { EnsureQtApplication(); }
};

TEST_F(LoginCompletionTest, TypingOffersTheLoginsRememberedOnThisComputer) {
  TAppRegistry registry([] { return std::string(); });
  registry.AddLoginRecent("ann@example.com");
  registry.AddLoginRecent("demo@example.com");
  registry.AddLoginRecent("Demo@Example.com");  // the same login: kept once
  const auto logins = registry.GetLoginRecent();
  ASSERT_TRUE(logins);
  Enumerator e(*logins);
  e->Skip(1);  // the completion reads from the start whatever the position

  QLineEdit edit;
  QCompleter* completer = AttachAutoComplete(&edit, e.ref.get());
  ASSERT_NE(completer, nullptr);
  EXPECT_EQ(edit.completer(), completer);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  QTest::keyClicks(&edit, "De");
  QAbstractItemModel* offered = completer->completionModel();
  ASSERT_EQ(offered->rowCount(), 1);
  EXPECT_EQ(offered->index(0, 0).data().toString(), "demo@example.com");
  // The field now holds "Dex", which begins neither login, so the same model becomes empty.
  QTest::keyClicks(&edit, "x");
  EXPECT_EQ(offered->rowCount(), 0);

  // With no strings, no enumerator or no field there is no completer, and the field stays without
  // one.
  QLineEdit other;
  Enumerator none({});
  EXPECT_EQ(AttachAutoComplete(&other, none.ref.get()), nullptr);
  EXPECT_EQ(AttachAutoComplete(&other, nullptr), nullptr);
  EXPECT_EQ(AttachAutoComplete(nullptr, e.ref.get()), nullptr);
  EXPECT_EQ(other.completer(), nullptr);
}

}  // namespace
}  // namespace vexil::test
