#include "foundation/TextTable.h"

#include <mutex>
#include <shared_mutex>

namespace vexil {
namespace {

std::shared_mutex g_tableMutex;
ITextTable* g_table = nullptr;

}  // namespace

void SetTextTable(ITextTable* table) {
  std::unique_lock lock(g_tableMutex);
  g_table = table;
}

void RemoveTextTable(const ITextTable* table) {
  std::unique_lock lock(g_tableMutex);
  if (g_table == table) g_table = nullptr;
}

std::string TranslatedText(std::string_view group, std::string_view key) {
  std::shared_lock lock(g_tableMutex);
  return g_table ? g_table->Text(group, key) : std::string();
}

// The shared lock keeps the table alive during the load; the table guards
// its own texts.
bool LoadTextTable(const std::string& path) {
  std::shared_lock lock(g_tableMutex);
  return g_table && g_table->Load(path);
}

bool LoadDefaultTextTable() {
  std::shared_lock lock(g_tableMutex);
  if (!g_table) return false;
  g_table->LoadDefault();
  return true;
}

}  // namespace vexil
