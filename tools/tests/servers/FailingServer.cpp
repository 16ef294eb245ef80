// A server whose registration fails and whose unregistration succeeds.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
  return static_cast<std::int32_t>(0x80004005u);
}

extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
  return 0;
}
