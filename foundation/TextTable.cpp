#include "foundation/TextTable.h"

#include <mutex>
#include <shared_mutex>

namespace vexil {
namespace {

std::shared_mutex g_tableMutex;
const ITextTable* g_table = nullptr;

}  // namespace

void SetTextTable(const ITextTable* table) {
  std::unique_lock lock(g_tableMutex);
  g_table = table;
}

std::string TranslatedText(std::string_view group, std::string_view key) {
  std::shared_lock lock(g_tableMutex);
  return g_table ? g_table->Text(group, key) : std::string();
}

}  // namespace vexil
