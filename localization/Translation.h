#pragma once

#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "foundation/TextTable.h"

namespace vexil {

// The program's table of user-visible texts, by group and key, holding the
// built-in English texts until a language is loaded. While it exists it is
// the text table every layer reads (TranslatedText).
class TTranslation : public ITextTable {
 public:
  TTranslation();
  ~TTranslation() override;
  TTranslation(const TTranslation&) = delete;
  TTranslation& operator=(const TTranslation&) = delete;

  // Replaces the texts with those of a language file; an empty path gives
  // the built-in English. True when loaded.
  bool Load(const std::string& path) override;
  // Restores the built-in English texts.
  void LoadDefault() override;

  std::string Text(std::string_view group, std::string_view key) const override;
  // Changes one text (as a language file does).
  void SetText(const std::string& group, const std::string& key, const std::string& text);

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::shared_mutex mutex_;
  std::map<Key, std::string, std::less<>> texts_;
};

}  // namespace vexil
