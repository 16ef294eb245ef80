/*
 * Runs the service as a program: it reads the options, starts the service, waits for a termination
 * signal and stops it. The exit code is 0 after a normal stop, 1 when the service throws and 2 for
 * bad usage.
 */
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "localservice/LocalService.h"

namespace {

void Usage() {
  std::cerr << "usage: localservice --data <folder> [--port <n>] [--host <address>] "
               "[--max-body <bytes>] [--request-log <entries>] [--body-timeout <seconds>]\n";
}

}  // namespace

int main(int argc, char** argv) {
  vexil::TLocalServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value, so a last argument standing alone is refused before its name is
    // looked at.
    if (i + 1 >= argc) {
      Usage();
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--data") {
      options.dataFolder = value;
    } else if (arg == "--port") {
      options.port = std::stoi(value);
    } else if (arg == "--host") {
      options.host = value;
    } else if (arg == "--max-body") {
      options.maxBody = std::stoul(value);
    } else if (arg == "--request-log") {
      options.requestLogSize = std::stoul(value);
    } else if (arg == "--body-timeout") {
      options.bodyReadSeconds = std::stol(value);
    } else {
      Usage();
      return 2;
    }
  }
  if (options.dataFolder.empty()) {
    Usage();
    return 2;
  }
  // A reader of our output that went away must not end the service.
  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT are taken by sigwait below, not by a handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before the service is made, because new threads inherit the mask. A thread with these
  // signals unblocked could take one, and its default action would end the process without Stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    vexil::TLocalService service(options);
    const int port = service.Start();
    // Prints the port that Start returned, not the one asked for. The flush lets a program reading
    // a pipe see the line at once.
    std::cout << "Listening on " << options.host << ":" << port << std::endl;
    int received = 0;
    sigwait(&signals, &received);
    service.Stop();
    std::cout << "Stopped" << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "localservice: " << error.what() << std::endl;
    return 1;
  }
}
