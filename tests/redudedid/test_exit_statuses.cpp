// The meter's exit statuses as a program: every kind of ending, one row each.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program once per row of a table and compares its exit status and a piece of its
// output with what the row expects. The rows work on a small tree made first: a folder with one
// track, an empty folder, and a text file named like a track. A second test reads the help and
// checks that it explains the same three statuses, 0, 1 and 2.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;  // a piece of standard error, or of standard output for the help
};

TEST(MeterExitStatus, EveryEndingHasItsStatus) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "album");
    testsupport::Tone tone;
    tone.seconds = 1;
    ASSERT_TRUE(testsupport::synth(dir / "album" / "song.flac", tone));
    fs::create_directories(dir / "empty");
    // It exists and has a track's extension, so the run gets past the missing-file error and fails
    // on the contents instead.
    testsupport::write_file(dir / "text.flac", "plain text, not audio\n");
    const std::string song = (dir / "album" / "song.flac").string();
    const std::string missing_file = (dir / "missing.flac").string();
    // Never created; it serves both as the folder to scan and as the target of -o.
    const std::string missing_dir = (dir / "no_such_album").string();

    const std::vector<Case> cases{
        {{"--help"}, 0, "Exit status:"},
        {{"-v"}, 0, ""},
        {{"-n", (dir / "album").string()}, 0, "Success!"},
        {{(dir / "empty").string()}, 0, "No audio files found"},
        {{"-f", song}, 0, ""},
        {{"-f", missing_file}, 1, "Error: The input file \"" + missing_file + "\" does not exist!\n"},
        {{missing_dir}, 1, "Error: The input directory \"" + missing_dir + "\" does not exist!\n"},
        {{"-o", missing_dir, (dir / "album").string()}, 1, "Error (-o): The target directory"},
        {{"-f", (dir / "text.flac").string()}, 1, "Error: invalid audio file\n"},
        {{"-q", "top"}, 1, "Error: The database does not exist \n"},
        // standard input is empty: the set-up is cut short and changes nothing
        {{"--enable_database"}, 1, "The input ended before every question was answered"},
        {{"--no_such_option"}, 2, "--no_such_option"},
        {{"-t", "hb", (dir / "album").string()}, 2, "-t"},
        {{song}, 2, "Error: \"" + song + "\" is a file, not a folder: a scan reads folders. To measure this one file, type:\n"
                    "  redudedid -f \"" + song + "\"\n"},
        {{"-r", "-n", song}, 2, "is a file, not a folder"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{testsupport::bin("redudedid").string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The empty string is the child's standard input, so a row that asks questions meets the
        // end of input at once.
        const auto r = testsupport::run(argv, std::string());
        const std::string shown = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(r.exit_code, c.status) << shown << "\n" << r.err;
        // The help is the one row whose text is looked for on standard output.
        const std::string& where = c.args.front() == "--help" ? r.out : r.err;
        // An empty piece is found at position 0 of whatever was printed, so rows with "" check the
        // status alone.
        EXPECT_NE(where.find(c.says), std::string::npos) << shown << "\n" << where;
    }
}

// The help lists every status the table above shows.
TEST(MeterExitStatus, TheHelpNamesEveryStatus) {
    const auto r = testsupport::run({testsupport::bin("redudedid").string(), "--help"});
    ASSERT_EQ(r.exit_code, 0);
    // The leading line breaks tie each status to the start of a line, and the first piece needs
    // status 0 directly under the heading.
    for (const char* line : {"Exit status:\n  0  done", "\n  1  something was not done", "\n  2  the options were refused"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

}  // namespace
