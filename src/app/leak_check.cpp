// The sanitizer build's leak check, for the program only (the test suites keep their own).
//
// Once a window has been open, the system's OpenGL driver and D-Bus leave allocations behind that
// the leak checker reports at exit, often after the driver is unloaded and with no symbol left to
// suppress them by; they are not ours and would turn every window run into a failure. Headless
// runs and the tools, which load neither, keep the leak check.

#include "app/cli.hpp"

extern "C" int __lsan_is_turned_off() {
    return cp::windowWasOpened() ? 1 : 0;
}
