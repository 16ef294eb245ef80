// A loadable module without a server's entry points.
extern "C" __attribute__((visibility("default"))) int NotAnEntryPoint() {
  return 0;
}
