// The analysis options without a plot backend (a meter built without Qt) and
// on files that cannot be analysed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "redudedid/analysis/analysis_opt.h"
#include "redudedid/analysis/plot_backend.h"
#include "tests/support/test_support.h"

using namespace redudedid;

namespace {

// Runs `f` with descriptor 2 pointed at a file and returns what was written there.
std::string capture_stderr(const std::function<void()>& f) {
    testsupport::TempDir dir;
    const auto path = dir / "err.txt";
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 is about to be overwritten, so this duplicate is the only handle here through
    // which the original stderr can be put back.
    const int saved = ::dup(2);
    ::dup2(file, 2);
    f();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    // The file is read once descriptor 2 points elsewhere again, and the returned string is built
    // before `dir` is destroyed.
    return testsupport::read_file(path);
}

}  // namespace

TEST(AnalysisOptions, NothingAskedIsNoAction) {
    // The path does not exist, yet no failure status comes back: without a requested action the
    // result tests false, whereas a failed action below gives 1.
    EXPECT_FALSE(run_analysis_actions(OvraOptions{}, "/nowhere.flac", std::nullopt));
}

TEST(AnalysisOptions, PlotsWithoutABackendNameTheMissingComponentAndFail) {
    register_plot_backend(nullptr);
    struct Case {
        // Lambdas without captures convert to a plain function pointer, so each row can switch on
        // one flag of a fresh OvraOptions.
        void (*set)(OvraOptions&);
        const char* function;
    };
    const Case cases[] = {
        {[](OvraOptions& o) { o.spectrogram = true; }, "Spectrogram"},
        {[](OvraOptions& o) { o.plot_track = true; }, "Plot track"},
        {[](OvraOptions& o) { o.plot_track_dst = true; }, "Plot track dst"},
        {[](OvraOptions& o) { o.histogram = true; }, "histogram"},
        {[](OvraOptions& o) { o.lev_histogram = true; }, "histogram"},
        {[](OvraOptions& o) { o.dynamic_vivacity = true; }, "histogram"},
    };
    for (const auto& c : cases) {
        OvraOptions o;
        c.set(o);
        // Starting empty, it cannot equal 1 unless the call really returned a status.
        std::optional<int> status;
        const std::string err = capture_stderr([&] { status = run_analysis_actions(o, "/nowhere.flac", std::nullopt); });
        EXPECT_EQ(status, 1) << c.function;
        // The whole text is compared, so the missing file must not be mentioned as well. The last
        // three options share the word "histogram".
        EXPECT_EQ(err, std::string("The ") + c.function + " function require the installation of Qt 6 and QCustomPlot\n");
    }
}

// The fail line says why, as a scan's does.
TEST(AnalysisOptions, AFileThatCannotBeOpenedFailsTheRunWithAFailLine) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio\n");
    struct Case {
        std::string path;
        std::string reason;  // the text in brackets after the path, at its start
    };
    const Case cases[] = {
        {(dir / "missing.flac").string(), "no such file"},
        {(dir / "notes.flac").string(), ""},  // the decoder's own words
    };
    for (const Case& c : cases) {
        OvraOptions o;
        o.compress = "m";
        std::optional<int> status;
        const std::string err = capture_stderr([&] { status = run_analysis_actions(o, c.path, std::nullopt); });
        EXPECT_EQ(status, 1) << c.path;
        // For missing.flac the output must begin with "Start compressor:", a line break and "-
        // fail - <path> (no such file". An empty reason leaves the match ending at the bracket.
        const std::string line = "Start compressor:\n- fail - " + c.path + " (" + c.reason;
        EXPECT_EQ(err.substr(0, line.size()), line) << err;
        EXPECT_TRUE(err.ends_with(")\n")) << err;
        const std::string name = std::filesystem::path(c.path).filename().string();
        // A failed run must not leave its output file, named after the input, in the system's
        // temporary folder.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::temp_directory_path() / (name + "-compressed-.wav")));
    }
}
