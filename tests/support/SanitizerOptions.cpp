// Sanitizer settings of every test program, compiled in so that they hold however a test is started.
// Allocation stacks are taken by frame pointers, as in the programs the tests start: the unwinder that
// reads the unwind tables costs more than the test's own work on every allocation (a loopback TLS
// handshake took hundreds of milliseconds with it). A stack then ends in the first system library,
// which is built without frame pointers; ASAN_OPTIONS=fast_unwind_on_malloc=0 gives the whole stack of
// a reported leak.
// Dynamic TLS goes untracked, as in the tests' environment (VISTARO_SANITIZER_ENVIRONMENT), also where
// a test program runs outside CTest, as scripts/screenshots runs the screenshot tool.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
// Leaks inside system libraries that the program cannot free are listed in one file, shared with the
// program's own runs under the tests.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VISTARO_SOURCE_DIR "/tests/support/lsan.supp:print_suppressions=0";
}
