// regsvr32: registers or unregisters an in-process server by loading its
// module and calling its DllRegisterServer or DllUnregisterServer, as the
// installer and the uninstaller do with the shell extension.
//
//   regsvr32 [/s] [/u] <module>
//
// "/s": nothing is written to the terminal (there is no window to show).
// "/u": unregisters. The exit code tells the outcome (see the kinds below).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ComModule.h"

namespace {

using vexil::HRESULT;

// The exit codes, one per kind of failure.
enum TExit : int {
  kOk = 0,
  kBadArguments = 1,
  kNotLoaded = 3,
  kNoEntryPoint = 4,
  kEntryFailed = 5,
};

struct TRequest {
  bool silent = false;
  bool unregister = false;
  std::string module;
};

// An option is "/" or "-" and one letter, so that any longer argument (an
// absolute path among them) names the module; exactly one module.
bool ParseArguments(int argc, char** argv, TRequest& request) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() == 2 && (arg[0] == '/' || arg[0] == '-')) {
      const char option = static_cast<char>(arg[1] | 0x20);
      if (option == 's') {
        request.silent = true;
      } else if (option == 'u') {
        request.unregister = true;
      } else {
        return false;
      }
    } else if (request.module.empty() && !arg.empty()) {
      request.module = arg;
    } else {
      return false;
    }
  }
  return !request.module.empty();
}

int Report(const TRequest& request, int code, const std::string& text) {
  if (!request.silent) std::fprintf(code == kOk ? stdout : stderr, "%s\n", text.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  TRequest request;
  if (!ParseArguments(argc, argv, request)) {
    std::fprintf(stderr, "Usage: regsvr32 [/s] [/u] <module>\n");
    return kBadArguments;
  }
  std::error_code failed;
  const std::string path = std::filesystem::absolute(request.module, failed).lexically_normal();
  std::string reason;
  const auto module = vexil::TComModule::Load(path, &reason);
  if (!module)
    return Report(request, kNotLoaded, "The module " + path + " failed to load: " + reason);
  const char* entry = request.unregister ? "DllUnregisterServer" : "DllRegisterServer";
  const std::optional<HRESULT> result = module->Call(entry);
  if (!result) {
    return Report(
        request, kNoEntryPoint,
        "The module " + path + " was loaded, but the entry point " + entry + " was not found.");
  }
  if (!vexil::Succeeded(*result)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(*result));
    return Report(request, kEntryFailed,
                  std::string("The call to ") + entry + " in " + path + " failed: " + code);
  }
  return Report(request, kOk, std::string(entry) + " in " + path + " succeeded.");
}
