#pragma once

#include <cstdint>
#include <string>

#include <httplib.h>

namespace vexil::test {

class LocalServiceLauncher;

// Changes to one account of the stand-in service as its web site makes them
// (history events without a computer), through the service's admin path.
// Items are named by their path as ServiceTree names them, "" being the
// account's root.
class TWebSite {
 public:
  TWebSite(LocalServiceLauncher& service, std::string login, std::int64_t rootId);

  // The service's id of the item at `path`; 0, failing the test, when there
  // is none.
  std::int64_t Id(const std::string& path);
  // `op` (rename, move, delete, update, ... as /admin/change takes them) on
  // the item at `path`; the id the service answers.
  std::int64_t Change(const std::string& op, const std::string& path, httplib::Params more = {});
  // A file uploaded into `folder` (the admin path takes up to some 8 KB).
  std::int64_t File(const std::string& folder, const std::string& name, const std::string& content);
  std::int64_t Folder(const std::string& folder, const std::string& name);

 private:
  LocalServiceLauncher& service_;
  const std::string login_;
  const std::int64_t rootId_;
};

}  // namespace vexil::test
