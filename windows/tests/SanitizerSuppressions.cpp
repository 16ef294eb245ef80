// What the sanitizer builds are told about the libraries below the windows.

// The system's font library keeps a few caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// Qt is not built for the thread checker: its own threads' use of its shared
// data reads as races, though Qt's atomics order it.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libQt6Core.so\nrace:libQt6Gui.so\n";
}
