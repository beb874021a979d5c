// simavr 1.6 keeps its interrupt-line tables past avr_terminate; the leak checker is not to count
// the library's own allocations against us. Linked into each program that runs the board (an
// object library: a program must hold one definition of the hook, and the firmware bench has its
// own).
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier): the sanitizer's hook
    return "leak:libsimavr.so\n";
}
