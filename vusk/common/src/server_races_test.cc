// ThreadSanitizer cannot see the synchronisation inside the uninstrumented
// HTTP server library that the stand-in server runs on; its reports about
// that library's own memory are left out of the suggestion tests.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }
