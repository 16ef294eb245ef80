// A process that a test starts: with "thread", it starts one and waits for it.
#include <cstring>
#include <thread>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "thread") == 0) {
    std::thread([] {}).join();
  }
  return 0;
}
