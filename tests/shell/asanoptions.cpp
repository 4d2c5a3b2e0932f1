// AddressSanitizer's settings for the explorer views' tests built with it: Qt, which is not built with
// it, keeps allocations of its own (fonts, plugins) until the program ends, so leaks are not reported.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
