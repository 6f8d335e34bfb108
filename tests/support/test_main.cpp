// The test executables' entry: the whole run gets a home folder of its own,
// so no test can read or write the real user's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    std::filesystem::create_directories(home.path() / ".config");
    return RUN_ALL_TESTS();
}
