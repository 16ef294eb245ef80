/*
 * Resolves item paths to the service's ids and sends each change as an admin request that names
 * its target by id; the only id kept between calls is the root's.
 */
#include "tests/support/WebSite.h"

#include <utility>

#include "tests/support/LocalServiceLauncher.h"
#include "tests/support/SyncTrees.h"

namespace vexil::test {
namespace {

// A reply without an "id" gives 0, while an "id" that does not start with a number makes
// std::stoll throw.
std::int64_t IdOf(const LocalServiceLauncher::TValues& reply) {
  const auto id = reply.find("id");
  return id == reply.end() ? 0 : std::stoll(id->second);
}

}  // namespace

TWebSite::TWebSite(LocalServiceLauncher& service, std::string login, std::int64_t rootId)
    : service_(service), login_(std::move(login)), rootId_(rootId) {}

std::int64_t TWebSite::Id(const std::string& path) {
  return path.empty() ? rootId_ : ServiceItemId(service_, login_, path);
}

std::int64_t TWebSite::Change(const std::string& op, const std::string& path,
                              httplib::Params more) {
  // Any kind other than 'f' is sent as file=0.
  const bool isFile = ServiceTree(service_, login_)[path].kind == 'f';
  // Params is a multimap, so an "op", "file" or "id" already in `more` stays beside the one added
  // here.
  more.emplace("op", op);
  more.emplace("file", isFile ? "1" : "0");
  more.emplace("id", std::to_string(Id(path)));
  return IdOf(service_.Admin("/admin/change", more));
}

std::int64_t TWebSite::File(const std::string& folder, const std::string& name,
                            const std::string& content) {
  return IdOf(service_.Admin("/admin/file", {{"login", login_},
                                             {"name", name},
                                             {"content", content},
                                             {"parent", std::to_string(Id(folder))}}));
}

std::int64_t TWebSite::Folder(const std::string& folder, const std::string& name) {
  return service_.CreateFolder(login_, Id(folder), name);
}

}  // namespace vexil::test
