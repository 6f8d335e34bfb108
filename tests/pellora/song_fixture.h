// The fixture of window tests that look one file up through a fake
// pipeline: the Qt application, and a file "song.flac" in a temporary
// folder whose first bytes say FLAC (the fakes never read it further).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/pellora/qt_app.h"
#include "tests/support/test_support.h"

namespace pellora_test {

class SongFixture : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        song_ = dir_ / "song.flac";
        std::ofstream(song_) << "fLaC";
    }
    testsupport::TempDir dir_;
    std::filesystem::path song_;
};

}  // namespace pellora_test
