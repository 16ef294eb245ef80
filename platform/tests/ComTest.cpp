// The small in-process object layer: class ids as text, reference counts,
// class factories and the server's table, in this process.
#include "platform/Com.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ComModule.h"
#include "platform/Registry.h"
#include "tests/support/Sandbox.h"

namespace vexil {
namespace {

constexpr TGUID kClass = {
    0x96E9E464, 0x3105, 0x4721, {0x8A, 0xCC, 0x86, 0xE3, 0x8D, 0x9B, 0x3D, 0x8B}};

class IGreeter : public IUnknown {
 public:
  static constexpr TGUID kIID = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}};
  virtual int Greet() = 0;

 protected:
  // Protected, so that nobody can delete an object through the interface pointer; its life ends
  // through Release.
  ~IGreeter() = default;
};

class TGreeter : public TComObject<IGreeter> {
 public:
  int Greet() override { return 42; }
};

TEST(ComTest, ClassIdsAreBracedUpperCaseHexadecimal) {
  EXPECT_EQ(GUIDToString(kClass), "{96E9E464-3105-4721-8ACC-86E38D9B3D8B}");
  // Lower-case digits are read as well, though the text made from an id is upper case.
  EXPECT_EQ(StringToGUID("{96e9e464-3105-4721-8acc-86e38d9b3d8b}"), kClass);
  EXPECT_EQ(ClassKey(kClass), "CLSID\\{96E9E464-3105-4721-8ACC-86E38D9B3D8B}");
  // In turn: empty, no braces, one digit short, a dash missing while an extra digit keeps the
  // length at 38, a letter beyond F, and a plus sign, which the C number parsers would accept.
  for (const char* bad :
       {"", "96E9E464-3105-4721-8ACC-86E38D9B3D8B", "{96E9E464-3105-4721-8ACC-86E38D9B3D8}",
        "{96E9E464-3105-4721-8ACC86E38D9B3D8BB}", "{96E9E46G-3105-4721-8ACC-86E38D9B3D8B}",
        "{+6E9E464-3105-4721-8ACC-86E38D9B3D8B}"}) {
    EXPECT_FALSE(StringToGUID(bad)) << bad;
  }
}

TEST(ComTest, AnObjectLivesUntilItsLastReleaseAndAnswersItsInterfaces) {
  // The count covers the whole process, so the test compares with its value at the start and not
  // with zero.
  const int before = ComServer().ObjectCount();
  auto* greeter = new TGreeter();
  EXPECT_EQ(ComServer().ObjectCount(), before + 1);
  EXPECT_EQ(ComServer().CanUnloadNow(), S_FALSE);
  TComPtr<IGreeter> asGreeter;
  ASSERT_EQ(greeter->QueryInterface(IGreeter::kIID, asGreeter.Out()), S_OK);
  // Starts as a non-null address, so that the null check below proves the failed query cleared it.
  void* none = &none;
  EXPECT_EQ(greeter->QueryInterface(IClassFactory::kIID, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(greeter->QueryInterface(IUnknown::kIID, nullptr), E_POINTER);
  // A new object starts with one reference and the query added a second; giving up the first
  // leaves the one asGreeter holds, so the call below still reaches a living object.
  EXPECT_EQ(greeter->Release(), 1u);
  EXPECT_EQ(asGreeter->Greet(), 42);
  asGreeter.Reset();
  EXPECT_EQ(ComServer().ObjectCount(), before);
}

class ComFactoryTest : public test::SandboxTest {};

TEST_F(ComFactoryTest, AFactoryIsListedWhileItLivesAndMakesNewObjects) {
  // Constructing the factory is enough to list it with the server; no separate call registers it.
  TComPtr<IClassFactory> factory(
      new TComObjectFactory([] { return new TGreeter(); }, kClass, "Greeter", "Apartment"));
  TComPtr<IClassFactory> found;
  ASSERT_EQ(ComServer().GetClassObject(kClass, IClassFactory::kIID, found.Out()), S_OK);
  EXPECT_EQ(found.get(), factory.get());
  TComPtr<IGreeter> first, second;
  ASSERT_EQ(factory->CreateInstance(nullptr, IGreeter::kIID, first.Out()), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IGreeter::kIID, second.Out()), S_OK);
  EXPECT_NE(first.get(), second.get());
  // A non-null outer object asks for aggregation, which the factory refuses.
  EXPECT_EQ(factory->CreateInstance(first.get(), IGreeter::kIID, second.Out()),
            CLASS_E_NOAGGREGATION);

  // The standard entries, then their removal.
  ASSERT_EQ(ComServer().UpdateRegistry(true), S_OK);
  Registry classes(RegRoot::ClassesRoot);
  const std::string key = ClassKey(kClass);
  EXPECT_EQ(classes.ReadString(key, ""), "Greeter");
  EXPECT_EQ(classes.ReadString(key + "\\InprocServer32", ""), ComServer().ModuleFileName());
  EXPECT_EQ(classes.ReadString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // The server is linked into the test program, so its module file is the running executable.
  EXPECT_EQ(ComServer().ModuleFileName(), std::filesystem::canonical("/proc/self/exe").string());
  ASSERT_EQ(ComServer().UpdateRegistry(false), S_OK);
  EXPECT_FALSE(classes.KeyExists(key));

  // Both pointers must let go: the factory leaves the server's table only with its last reference,
  // and the same lookup then finds no class.
  found.Reset();
  factory.Reset();
  void* none = &none;
  EXPECT_EQ(ComServer().GetClassObject(kClass, IClassFactory::kIID, &none),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ComFactoryTest, WithoutTheRightToWriteRegistrationFails) {
  TComPtr<IClassFactory> factory(
      new TComObjectFactory([] { return new TGreeter(); }, kClass, "Greeter", "Apartment"));
  // A plain file stands where a parent folder is needed, so the machine folder cannot be made,
  // even when the test runs as root.
  const auto blocker = sandbox.WriteFile("blocker", "a file");
  setenv("VEXIL_MACHINE_DIR", (blocker / "machine").c_str(), 1);  // the sandbox puts it back
  EXPECT_EQ(ComServer().UpdateRegistry(true), E_FAIL);
  EXPECT_EQ(ComServer().UpdateRegistry(false), S_OK);
}

TEST(ComModuleTest, OnlyAnAbsolutePathToAModuleLoads) {
  std::string error;
  // The system's loader would find this bare name on its search path, so the refusal has to come
  // from Load itself.
  EXPECT_FALSE(TComModule::Load("libc.so.6", &error));
  EXPECT_NE(error.find("Not an absolute path"), std::string::npos) << error;
  EXPECT_FALSE(TComModule::Load("/nowhere/module.so", &error));
  EXPECT_FALSE(error.empty());
  // The address of a C library function leads to a real module that has none of the server's
  // exports: a call by name then gives no value, and asking for a class reports it as not
  // available.
  const std::string libc = ModuleFileOf(reinterpret_cast<const void*>(&std::printf));
  ASSERT_FALSE(libc.empty());
  auto module = TComModule::Load(libc, &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->Call("DllRegisterServer"), std::nullopt);
  void* none = &none;
  EXPECT_EQ(module->GetClassObject(kClass, IClassFactory::kIID, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(ModuleFileOf(nullptr), "");
}

}  // namespace
}  // namespace vexil
