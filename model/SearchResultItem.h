#pragma once

#include <string>

#include "model/MyItem.h"

namespace vexil {

// A file found by the media search, with what the search page shows of it.
class TSearchResultItem : public TMyItem {
 public:
  std::string ProfileURL;
  // The size as the search page writes it; it hides the byte count of the
  // item, which stays reachable as TMyItem::size.
  std::string size;
  std::string user;
  std::string flashPreviewUrl;
  std::string uploadDate;
  std::string uploadDateFormat;
  std::string downloadsCount;
  std::string description;
  int Page = 0;

 protected:
  ~TSearchResultItem() override = default;
};

}  // namespace vexil
