#pragma once

#include <string>

#include "platform/Thread.h"

namespace vexil {

// One plain GET of a page on a thread of its own (redirects followed, the
// user's proxy). Not self-freeing: its starter waits for it and frees it.
class TDownloadPageThread : public TThread {
 public:
  explicit TDownloadPageThread(std::string AURL);
  ~TDownloadPageThread() override;

  std::string ResponseText;
  int ResponseCode = 0;  // 0 before the request

 protected:
  void Execute() override;

 private:
  std::string FURL;
};

// The page's text; TConnectException with the reply text for any status
// outside 200-299, a failed connection included. Any thread.
std::string DownloadPage(const std::string& URL);

}  // namespace vexil
