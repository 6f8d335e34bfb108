// The test executables' entry: the whole run gets a home folder of its own,
// so no test can read or write the real user's settings, and every web
// service a test does not point elsewhere is an address on 127.0.0.1 where
// nothing listens, so no request can leave the machine.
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
    for (const char* service : {"PELLORA_ACOUSTID_URL", "PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL",
                                "PELLORA_DISCOGS_URL", "PELLORA_DR_DATABASE_URL"})
        ::setenv(service, "http://127.0.0.1:1", /*overwrite=*/0);
    return RUN_ALL_TESTS();
}
