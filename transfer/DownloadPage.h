#pragma once

#include <string>

#include "platform/Thread.h"

namespace vexil {

// One plain GET of a page on a thread of its own (redirects followed, the
// user's proxy): started at once, not freed on termination; its starter
// waits for it and frees it. ResponseCode is 0 before the request.
class TDownloadPageThread : public TThread {
 public:
  explicit TDownloadPageThread(const std::string& AURL);
  ~TDownloadPageThread() override;

  std::string ResponseText;
  int ResponseCode = 0;

 protected:
  void Execute() override;

 private:
  std::string FURL;
};

// The page's text when the reply's status is 2xx; otherwise raises
// TConnectException with the reply text (or the failure's message). Any
// thread.
std::string DownloadPage(const std::string& URL);

}  // namespace vexil
