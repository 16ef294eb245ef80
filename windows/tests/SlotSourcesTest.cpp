// The reading of the program's slots from its sources, over a small tree of
// sources written for the case, and the judgement of a composed program's
// census against what the sources declare.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Sandbox.h"
#include "windows/tests/SlotSources.h"

namespace vexil::test {
namespace {

// Checks the reader of slot declarations and the judge of a census, both from SlotSources.h. The
// fixture writes a small source tree into the sandbox whose entries pair each accepted form of
// declaration with near misses that must be skipped. One test compares what is read from that tree
// with an exact list, and the other passes the same declarations to SlotFaults with several
// censuses. The expected places are file and line, so a line added to the text of the tree shifts
// the numbers after it in both tests.
class SlotSourcesTest : public SandboxTest {
 protected:
  SlotSourcesTest() {
    // SetCount, SetPlain and SetRecord must be skipped because their arguments hold no function
    // and no I-class; SetStarted because its TShell comes by non-const reference; SetMember
    // because its line is indented. The reason for SetGadget starts in the middle of a comment and
    // runs over two lines, so the lines have to be joined before the marker is looked for.
    sandbox.WriteFile("src/foundation/Readers.h", R"(#pragma once
using TNameReader = std::function<std::string()>;
// The reader of the name.
void SetNameReader(TNameReader reader);
void SetCount(int count);
// Whether a part is there; the
// Empty at start-up: the sign-in
// fills it.
void SetGadget(std::shared_ptr<IGadget> gadget,
               int spare);
void SetWatcher(std::function<void(int)> watcher);
void SetPlain(std::shared_ptr<TPlain> plain);
struct TShell {
  std::string name;
  std::function<void()> start;
};
struct TPlainRecord {
  int size;
};
void SetShell(TShell shell);
void SetRecord(TPlainRecord record);
void SetStarted(TShell& shell, bool started);
class TUser {
  void SetMember(std::function<void()> member);
};
)");
    // gLoose stands right below gCache, so the reason given for gCache must not pass on to it; its
    // nested template arguments need the angle brackets counted. The three declarations after it
    // name no slot object: a reference, a template argument and a function.
    sandbox.WriteFile("src/foundation/Readers.cpp", R"(namespace {
Seam<TNameReader> gReader("NameReader");
Seam<std::function<void(int)>> gWatcher{"Watcher"};
// Empty at start-up: made on first use.
TServiceSlot<TCache> gCache;
TServiceSlot<std::map<int, std::vector<int>>> gLoose;
Seam<TNameReader>& ReaderSlot();
std::shared_ptr<TServiceSlot<TCache>> shared;
TServiceSlot<TCache> MakeSlot(int size);
}
void SetNameReader(TNameReader reader) { gReader.Set(reader); }
)");
    // Would be reported as a Seam if files below a tests folder were not left out.
    sandbox.WriteFile("src/foundation/tests/ReadersTest.cpp", "Seam<TNameReader> gTest;\n");
    // Has the form of a valid setter, but platform is not among the layers that are read.
    sandbox.WriteFile("src/platform/Low.h", "void SetLow(std::function<void()> low);\n");
    sandbox.WriteFile("src/app/Factories.h",
                      "TInterfaceFactory<IForm, int> Forms{\"TController.Forms\"};\n");
  }

  std::vector<TSlotDeclaration> Read() const { return SlotDeclarations(sandbox.Root() / "src"); }
};

TEST_F(SlotSourcesTest, TheSettersAndSlotObjectsOfTheLayersAreFoundWithTheirReasons) {
  struct Expected {
    std::string where, kind, name, reason;
  };
  // Files come sorted by path, so Readers.cpp precedes Readers.h. Within a file the setters come
  // first, then the objects kind by kind, each in text order.
  const std::vector<Expected> expected = {
      {"app/Factories.h:1", "TInterfaceFactory", "TController.Forms", ""},
      {"foundation/Readers.cpp:2", "Seam", "NameReader", ""},
      {"foundation/Readers.cpp:3", "Seam", "Watcher", ""},
      {"foundation/Readers.cpp:5", "TServiceSlot", "", "made on first use."},
      {"foundation/Readers.cpp:6", "TServiceSlot", "", ""},
      {"foundation/Readers.h:4", "setter", "NameReader", ""},
      {"foundation/Readers.h:9", "setter", "Gadget", "the sign-in fills it."},
      {"foundation/Readers.h:11", "setter", "Watcher", ""},
      {"foundation/Readers.h:20", "setter", "Shell", ""},
  };
  const std::vector<TSlotDeclaration> declared = Read();
  std::vector<Expected> found;
  for (const TSlotDeclaration& slot : declared) {
    found.push_back({slot.where, slot.kind, slot.name, slot.reason});
  }
  // Stops the test on a difference in length, since the loop below indexes both lists.
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].where);
    EXPECT_EQ(found[i].where, expected[i].where);
    EXPECT_EQ(found[i].kind, expected[i].kind);
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].reason, expected[i].reason);
  }
}

TEST_F(SlotSourcesTest, ACensusIsJudgedAgainstTheDeclarations) {
  // The unnamed slot without a reason is a fault in every case.
  const std::string loose = "foundation/Readers.cpp:6 TServiceSlot : no census name and no reason";
  struct Case {
    const char* what;
    std::map<std::string, bool> census;
    std::vector<std::string> faults;
  };
  // Faults are compared in order: those of the declarations first, then empty census entries, then
  // filled slots that have a reason. Gadget may be missing from the census, as in the second and
  // third cases, because its declaration gives a reason.
  const std::vector<Case> cases = {
      {"all filled but the one left for the sign-in",
       {{"NameReader", true},
        {"Watcher", true},
        {"Shell", true},
        {"TController.Forms", true},
        {"Gadget", false}},
       {loose}},
      {"a new slot nobody fills",
       {{"NameReader", false}, {"Watcher", true}, {"Shell", true}, {"TController.Forms", true}},
       {loose, "NameReader: left empty"}},
      {"a setter whose slot the census does not know",
       {{"NameReader", true}, {"Shell", true}, {"TController.Forms", true}},
       {loose,
        "foundation/Readers.h:11 setter Watcher: its slot is not in the census under that "
        "name"}},
      {"a slot filled although it is said to be empty",
       {{"NameReader", true},
        {"Watcher", true},
        {"Shell", true},
        {"TController.Forms", true},
        {"Gadget", true}},
       {loose, "Gadget: filled now, its reason goes (the sign-in fills it.)"}},
  };
  const std::vector<TSlotDeclaration> declared = Read();
  for (const Case& test : cases) {
    EXPECT_EQ(SlotFaults(declared, test.census), test.faults) << test.what;
  }
}

}  // namespace
}  // namespace vexil::test
