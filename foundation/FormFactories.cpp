/*
 * Keeps the latest binding for each name under the lock and gives lookups a copy, so the asker
 * runs the maker after the lock is released.
 */
#include "foundation/FormFactories.h"

namespace vexil {

void TFormFactories::Store(const std::string& Name, std::type_index Type, Maker M) {
  std::lock_guard guard(lock_);
  makers_.insert_or_assign(Name, std::make_pair(Type, std::move(M)));
}

std::pair<std::type_index, TFormFactories::Maker> TFormFactories::Find(
    const std::string& Name) const {
  std::lock_guard guard(lock_);
  const auto found = makers_.find(Name);
  if (found == makers_.end()) {
    return {typeid(void), nullptr};
  }
  return found->second;
}

}  // namespace vexil
