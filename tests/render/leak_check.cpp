// The system's OpenGL driver and D-Bus keep allocations that the leak checker only sees after the
// driver is unloaded, with no symbols left to suppress them by. The window tests check everything
// else the sanitizers check; every other suite keeps the leak checker on.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
