// Environment every test program starts with, set before any test runs: the virtual GP2X is
// headless (no window, virtual time) and the source and build folders are known. A value the
// caller already set wins.
#include <cstdlib>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        setenv("VGP2X_MODE", "headless", 0);
        setenv("QUORBEL_SOURCE_DIR", QUORBEL_SOURCE_DIR_PATH, 0);
        setenv("QUORBEL_BINARY_DIR", QUORBEL_BINARY_DIR_PATH, 0);
    }
};

const TestEnvironment gTestEnvironment;

}  // namespace
