// The address sanitizer's defaults of every program of the sanitized build.
//
// intercept_tls_get_addr=0: the runtime of the distribution's compiler finds
// the size of a module's thread-local block by reading a header that older C
// libraries put in front of it. The C library now takes the block from
// malloc, so when the block happens to start 16 bytes past a page boundary
// the runtime reads heap bytes as that header, records a range from near 0
// of terabytes, and the leak check at exit crashes scanning it ("Tracer
// caught signal 11"). Where a block lands depends on the heap's layout, which
// the environment's size alone changes. Without the interception the blocks
// are still found: they are heap blocks that the thread's own data points to.
const char* __asan_default_options(void);
const char* __asan_default_options(void) { return "intercept_tls_get_addr=0"; }
