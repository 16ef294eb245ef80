#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sync/tests/acceptance/SyncComputer.h"
#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/Sandbox.h"
#include "tests/support/WebSite.h"

namespace vexil::test {

// The service's calls of `operation` in its request log.
std::size_t Calls(const std::vector<std::string>& requests, const std::string& operation);

// Two computers, alpha and beta, on one account of one stand-in service,
// each with a sync root of its own. A test changes the trees (locally, or
// on the web site through the service's admin path) and waits until the
// computers have converged.
class AcceptanceTest : public ServicePerSuite<> {
 public:
  AcceptanceTest();
  ~AcceptanceTest() override;

  // Both computers and the service agree on names, kinds, sizes and MD5s,
  // and the service holds no path twice (a file uploaded twice);
  // every running computer is idle with no item in error and its overlay
  // reads "in sync" everywhere. Waits for that up to `bound` (a time-out,
  // not a speed target), stretched by the build's slowdown as the bounded
  // waits of tests/support are; the failure names what still differs and
  // shows the logs.
  ::testing::AssertionResult Converged(std::chrono::seconds bound = std::chrono::seconds(150));
  // The trees of the running computers once converged (the service's).
  Tree ServiceNow() { return ServiceTree(Service(), login); }
  // After a step: the service holds the item at `present` and none at
  // `absent` (an empty path is not checked).
  void ExpectOnService(const std::string& present, const std::string& absent);

  // Changes as the web site makes them, on the item at `path`.
  // The id of the service's item at `path` ("" for the account's root).
  std::int64_t Id(const std::string& path) { return web.Id(path); }
  std::int64_t WebChange(const std::string& op, const std::string& path,
                         httplib::Params more = {}) {
    return web.Change(op, path, std::move(more));
  }
  // A file uploaded on the web site (the admin path takes up to some 8 KB).
  std::int64_t WebFile(const std::string& folder, const std::string& name,
                       const std::string& content) {
    return web.File(folder, name, content);
  }
  std::int64_t WebFolder(const std::string& folder, const std::string& name) {
    return web.Folder(folder, name);
  }

  Sandbox sandbox;
  const std::string login;
  const std::int64_t rootId;
  TWebSite web;
  TSyncComputer alpha, beta;

 private:
  ::testing::AssertionResult ConvergedNow();
  std::vector<TSyncComputer*> Running();
};

}  // namespace vexil::test
