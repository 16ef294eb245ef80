/*
 * Puts its own pthread_create before the real one: it raises an atomic counter, leaves the mark
 * file at the first start and forwards the arguments unchanged.
 */
#include "tests/support/threadsseen/ThreadStarts.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<int> g_started{0};

void MarkFirstStart() {
  static std::atomic<bool> marked{false};
  const char* mark = std::getenv("VEXIL_THREADS_SEEN_MARK");
  // The exchange comes last, so a call without the variable does not use up the one marking.
  if (mark == nullptr || *mark == '\0' || marked.exchange(true)) {
    return;
  }
  const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  }
}

}  // namespace

namespace vexil::test {

int ThreadsStarted() {
  return g_started.load();
}

}  // namespace vexil::test

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) noexcept {
  // RTLD_NEXT skips this definition; finding it again would recurse without end.
  static const auto next = reinterpret_cast<TCreate>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (next == nullptr) {
    return EAGAIN;
  }
  g_started.fetch_add(1);
  MarkFirstStart();
  return next(thread, attr, start, arg);
}
