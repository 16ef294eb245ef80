#include "sync/tests/acceptance/AcceptanceTest.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <thread>

namespace vexil::test {
namespace fs = std::filesystem;
namespace {

constexpr const char* kPassword = "md5:0123456789abcdef0123456789abcdef";

std::string TestLogin() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  return name + "@example.com";
}

// The end of a log, enough to see why a computer did not settle.
std::string Tail(const std::string& text) {
  constexpr std::size_t kShown = 4000;
  return text.size() <= kShown ? text : text.substr(text.size() - kShown);
}

}  // namespace

AcceptanceTest::AcceptanceTest()
    : login(TestLogin()),
      alpha(sandbox.Dir("computers"), Service(), login, "alpha"),
      beta(sandbox.Dir("computers"), Service(), login, "beta") {
  rootId = Service().CreateAccount(login, kPassword).root;
}

AcceptanceTest::~AcceptanceTest() {
  alpha.Kill();
  beta.Kill();
}

std::vector<TSyncComputer*> AcceptanceTest::Running() {
  std::vector<TSyncComputer*> running;
  for (TSyncComputer* computer : {&alpha, &beta}) {
    if (computer->Running()) running.push_back(computer);
  }
  return running;
}

::testing::AssertionResult AcceptanceTest::ConvergedNow() {
  const std::vector<TSyncComputer*> running = Running();
  for (TSyncComputer* computer : running) {
    if (!computer->Settled()) {
      return ::testing::AssertionFailure()
             << computer->Name() << " has not settled: " << computer->Status();
    }
  }
  const Tree service = ServiceNow();
  for (TSyncComputer* computer : running) {
    const Tree local = computer->Local();
    if (auto same = SameTrees(local, service); !same) {
      return ::testing::AssertionFailure() << computer->Name() << ": " << same.message();
    }
    if (auto overlay = computer->OverlayInSync(local); !overlay) return overlay;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AcceptanceTest::Converged(std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    auto now = ConvergedNow();
    if (now) return now;
    if (std::chrono::steady_clock::now() > end) {
      auto failure = ::testing::AssertionFailure()
                     << "not converged after " << bound.count() << " s: " << now.message();
      for (TSyncComputer* computer : {&alpha, &beta}) {
        failure << "\n--- " << computer->Name() << "'s log:\n" << Tail(computer->Log());
      }
      return failure;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void AcceptanceTest::ExpectOnService(const std::string& present, const std::string& absent) {
  const Tree service = ServiceNow();
  if (!present.empty()) {
    EXPECT_TRUE(service.contains(present)) << present << " is on the service";
  }
  if (!absent.empty()) {
    EXPECT_FALSE(service.contains(absent)) << absent << " is gone from the service";
  }
}

std::int64_t AcceptanceTest::WebChange(const std::string& op, const std::string& path,
                                       httplib::Params more) {
  const bool isFile = ServiceNow()[path].kind == 'f';
  more.emplace("op", op);
  more.emplace("file", isFile ? "1" : "0");
  more.emplace("id", std::to_string(Id(path)));
  const auto reply = Service().Admin("/admin/change", more);
  const auto id = reply.find("id");
  return id == reply.end() ? 0 : std::stoll(id->second);
}

std::int64_t AcceptanceTest::WebFile(const std::string& folder, const std::string& name,
                                     const std::string& content) {
  httplib::Params params{{"login", login},
                         {"name", name},
                         {"content", content},
                         {"parent", std::to_string(Id(folder))}};
  const auto reply = Service().Admin("/admin/file", params);
  const auto id = reply.find("id");
  return id == reply.end() ? 0 : std::stoll(id->second);
}

std::int64_t AcceptanceTest::WebFolder(const std::string& folder, const std::string& name) {
  return Service().CreateFolder(login, Id(folder), name);
}

void WriteFile(const fs::path& root, const std::string& relative, const std::string& content) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ContentOf(const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  unsigned x = static_cast<unsigned>(std::hash<std::string>{}(name));
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    // Letters only: the bytes also travel as a form field of the admin path.
    c = static_cast<char>('a' + (x >> 24) % 26);
  }
  return bytes;
}

std::vector<std::string> PathsWithMd5(const Tree& tree, const std::string& md5) {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : tree) {
    if (entry.kind == 'f' && entry.md5 == md5) paths.push_back(path);
  }
  return paths;
}

}  // namespace vexil::test
