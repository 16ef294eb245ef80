// What the sanitizer builds are told about the libraries below the windows.

// The system's font library keeps a few caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// The thread checker's suppressions are in scripts/tsan.supp, given through
// TSAN_OPTIONS to the test programs and the programs they start alike.
