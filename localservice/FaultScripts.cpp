/*
 * Keeps a queue of scripted failures per operation name and hands them out one request at a time.
 * A script joins the end of its operation's queue, and each Take copies the front one and counts
 * it down, so the next script moves up when the last use is spent. One mutex guards the queues,
 * while the two static lookups work on fixed data and take no lock.
 */
#include "localservice/FaultScripts.h"

#include <utility>

namespace vexil {

void TFaultScripts::Add(const std::string& operation, TFaultScript script) {
  // Take counts down after copying, so a script added with 0 times would still be applied once; it
  // is left out here.
  if (script.times <= 0) return;
  std::lock_guard lock(mutex_);
  scripts_[operation].push_back(std::move(script));
}

std::optional<TFaultScript> TFaultScripts::Take(const std::string& operation) {
  std::lock_guard lock(mutex_);
  const auto found = scripts_.find(operation);
  if (found == scripts_.end() || found->second.empty()) return std::nullopt;
  TFaultScript& front = found->second.front();
  // Copied before the countdown: with times = 2 the first call returns 2 and leaves 1, the second
  // returns 1 and removes the script.
  TFaultScript taken = front;
  if (--front.times <= 0) found->second.pop_front();
  // Dropping the drained queue keeps the map limited to operations with scripts pending.
  if (found->second.empty()) scripts_.erase(found);
  return taken;
}

void TFaultScripts::Clear() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

std::optional<TFaultKind> TFaultScripts::KindOf(const std::string& name) {
  static const std::map<std::string, TFaultKind> kinds = {
      {"fault", TFaultKind::Fault},         {"http500", TFaultKind::Http500},
      {"http404", TFaultKind::Http404},     {"delay", TFaultKind::Delay},
      {"hold", TFaultKind::Hold},           {"drop", TFaultKind::Drop},
      {"noxml", TFaultKind::NoXml},         {"noelement", TFaultKind::NoElement},
      {"reply", TFaultKind::Reply},         {"short206", TFaultKind::Short206},
      {"whole200", TFaultKind::Whole200},   {"nolength", TFaultKind::NoLength},
      {"http416", TFaultKind::Http416},     {"moved", TFaultKind::Moved},
      {"dropafter", TFaultKind::DropAfter}, {"stallafter", TFaultKind::StallAfter},
      {"slow", TFaultKind::Slow},           {"nodisposition", TFaultKind::NoDisposition},
      {"overlong", TFaultKind::Overlong},   {"gzip", TFaultKind::Gzip},
      {"notstored", TFaultKind::NotStored}, {"alert", TFaultKind::Alert},
      {"cause", TFaultKind::Cause}};
  const auto found = kinds.find(name);
  if (found == kinds.end()) return std::nullopt;
  return found->second;
}

bool TFaultScripts::ShapesContent(TFaultKind kind) {
  switch (kind) {
    case TFaultKind::Short206:
    case TFaultKind::Whole200:
    case TFaultKind::NoLength:
    case TFaultKind::Http416:
    case TFaultKind::Moved:
    case TFaultKind::DropAfter:
    case TFaultKind::StallAfter:
    case TFaultKind::Slow:
    case TFaultKind::NoDisposition:
    case TFaultKind::Overlong:
    case TFaultKind::Gzip:
      return true;
    default:
      return false;
  }
}

}  // namespace vexil
