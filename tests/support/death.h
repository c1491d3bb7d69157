// Test support: a death test that runs wherever the suites run. Natively it
// is GoogleTest's own, in a fresh start of the test program; under a CPU
// emulator (a cross build for another Linux), where GoogleTest can neither
// start the program again nor let a forked child speak, the test program is
// started again through the emulator, runs only this test, and runs the
// statement as its child.
#ifndef TALMO_TESTS_DEATH_H
#define TALMO_TESTS_DEATH_H

#include <functional>
#include <string>

namespace talmo_test {

// Expects statement to end the process, with standard error matching
// pattern (an ECMAScript regular expression).
void expectDeath(const std::function<void()>& statement, const std::string& pattern);

}  // namespace talmo_test

#endif
