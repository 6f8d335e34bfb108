// The database dialogues and commands of the meter's command line, run as a
// child process with the answers on its standard input.
#include <gtest/gtest.h>

#include <filesystem>

#include "redudedid/database/database.h"
#include "redudedid/ovra_config.h"
#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
namespace fs = std::filesystem;
using dbtest::db;

namespace {

// 94 dashes and one trailing space. The expected texts are compared byte for byte, so the blank
// before each newline counts.
const std::string kDashes = std::string(94, '-') + " ";

// A settings folder of its own, shared by the child meter and this process.
class Console : public ::testing::Test {
protected:
    // Puts the program path in front of the given options and runs the meter to its end. Without
    // `input` there is nothing to answer with, so a dialogue that asks something meets the end of
    // input, as the stopped run in RepairCanDisableOrStopAtEndOfInput shows.
    common::process::Result meter(std::vector<std::string> args, std::optional<std::string> input = {}) {
        args.insert(args.begin(), testsupport::bin("redudedid").string());
        return testsupport::run(args, std::move(input));
    }
    std::string cfg_dir() const { return (home_ / ".config" / "redudedid").string(); }
    std::string default_db() const { return cfg_dir() + "/ovra_database.db"; }
    std::string cfg() const { return testsupport::read_file(cfg_dir() + "/ovra.cfg"); }

    // A valid database at the default place, enabled or not.
    void make_database(bool enabled) {
        // The path has to be set first, because build_database() creates its file at the
        // configured path.
        set_db_path(default_db());
        ASSERT_TRUE(db().build_database());
        enable_db(enabled);
    }

    // Must stay declared before xdg_, whose initialiser reads it. Members are destroyed in reverse
    // order, so the variable goes before the folder it points into.
    testsupport::TempDir home_;
    testsupport::ScopedEnv xdg_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
};

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

}  // namespace

TEST_F(Console, EnableWithBothDefaults) {
    // Two empty lines take both defaults: the settings folder for the database and "any" for the
    // collection.
    const auto r = meter({"--enable_database"}, "\n\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // This text ends right after the first prompt. It is matched as the exact start of stdout, and
    // later output is looked up in pieces.
    const std::string expected_head =
        kDashes + "\n- redudedid --  \n- Local DR database - Configuration procedure \n" + kDashes +
        "\n  \n  The database, if enabled, automatically stores all DR result in a local database \n"
        "  - You must set up some parameters to use the database -\n  \n"
        "  1. Insert the database directory: Default [" + cfg_dir() + "]:\n     > ";
    EXPECT_EQ(r.out.substr(0, expected_head.size()), expected_head);
    // The second prompt is followed directly by the closing text. Answers come through standard
    // input and are not echoed, so the typed newlines do not show up in the output.
    EXPECT_TRUE(has(r.out, "  2. Insert your collection directory: Default [any] \n     >   \n"
                           " type: redudedid -q \n For more details and querying the database \n" +
                               kDashes + "\n"));
    // Progress and the final state go to stderr, the questions to stdout.
    EXPECT_TRUE(has(r.err, "Preparing database .... \n"));
    EXPECT_TRUE(has(r.err, "The local DR database is ready and enabled! It is located in the file: " +
                               default_db() + "  \n"));
    EXPECT_TRUE(has(cfg(), "enabled = True"));
    EXPECT_TRUE(has(cfg(), "path = " + default_db()));
    // "any" is stored as the root folder, which every absolute path lies under. The newline in the
    // searched text keeps a longer path such as "/music" from matching.
    EXPECT_TRUE(has(cfg(), "collection_dir = /\n"));
    // Read by this process, so it shows that the path the child wrote reached the shared settings.
    EXPECT_EQ(get_db_path(), default_db());
    EXPECT_TRUE(db().is_db_valid());
}

TEST_F(Console, EndOfInputStopsTheDialogueWithoutChanges) {
    // The input ends before the first question, after the default for the first, and after a
    // folder name. Whether that folder is accepted or asked for again, at least one question stays
    // unanswered.
    for (const std::string input : {"", "\n", "/nonexistent-folder-for-test\n"}) {
        const auto r = meter({"--enable_database"}, input);
        EXPECT_EQ(r.exit_code, 1) << input;
        EXPECT_TRUE(has(r.err, "Error: The input ended before every question was answered; "
                               "nothing was changed.")) << r.err;
        // A file here would mean that the database was built before both answers were in.
        EXPECT_FALSE(fs::exists(default_db()));
        EXPECT_TRUE(has(cfg(), "enabled = False"));
    }
}

TEST_F(Console, ConfigurationRefusesUnacceptableFolders) {
    const std::string db_dir = (home_ / "new" / "nested").string();
    const std::string coll = (home_ / "music").string();
    fs::create_directories(coll);
    // Four answers for two questions. "/" is refused as database folder and the question comes
    // again; the nested folder does not exist yet but is accepted. For the collection, "nope" is
    // refused because that folder must already exist, and `coll` ends the dialogue.
    const std::string input = "/\n" + db_dir + "\n" + (home_ / "nope").string() + "\n" + coll + "\n";
    const auto r = meter({"--enable_database"}, input);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "  - [ / ] is not a directory, please insert an acceptable directory name\n"));
    EXPECT_TRUE(has(r.out, "  - [ " + (home_ / "nope").string() +
                               " ] is not a directory, please insert an existing directory name\n"));
    // Both missing levels, "new" and "nested", were created on the way to the database file.
    EXPECT_TRUE(fs::is_regular_file(db_dir + "/ovra_database.db"));
    EXPECT_TRUE(has(cfg(), "collection_dir = " + coll + "\n"));
}

TEST_F(Console, CollectionAnswerAnyAndVariables) {
    // Set in this process and inherited by the child, which is the one that expands it.
    testsupport::ScopedEnv dbdir("PELLORA_TEST_DB_DIR", (home_ / "dbs").string());
    // Braces end the variable name before "/x". The blanks around "any" do not stop it from being
    // recognised, and it is stored as "/" like the default.
    const auto r = meter({"--enable_database"}, "${PELLORA_TEST_DB_DIR}/x\n   any  \n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(home_ / "dbs" / "x" / "ovra_database.db"));
    EXPECT_TRUE(has(cfg(), "collection_dir = /\n"));
}

TEST_F(Console, EnablingAValidDisabledDatabaseOnlySwitchesItOn) {
    make_database(false);
    const auto before = db().dump_statements();
    // No input is given because no question may be asked here; empty stdout confirms it below.
    const auto r = meter({"--enable_database"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Stderr is compared as a whole, so the "Preparing database" line that a build prints would
    // fail the test.
    EXPECT_EQ(r.err, "The local DR database is ready and enabled! It is located in the file: " +
                         default_db() + "  \n");
    EXPECT_TRUE(db_is_enabled());
    EXPECT_EQ(db().dump_statements(), before);
}

TEST_F(Console, EnablingAnInvalidDatabaseMovesItAsideToAFreeName) {
    fs::create_directories(cfg_dir());
    set_db_path(default_db());
    // The first backup name is taken beforehand, so the damaged file has to go to ".de_save.1" and
    // the earlier backup must keep its content.
    testsupport::write_file(default_db() + ".de_save", "earlier backup");
    testsupport::write_file(default_db(), "not a database");
    const auto r = meter({"--enable_database"}, "\n\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testsupport::read_file(default_db() + ".de_save"), "earlier backup");
    EXPECT_EQ(testsupport::read_file(default_db() + ".de_save.1"), "not a database");
    EXPECT_TRUE(db().is_db_valid());
}

TEST_F(Console, EnablingAnEnabledButDamagedDatabaseRebuildsIt) {
    make_database(true);
    // SQLite opens an empty file as a database without tables, so being able to open the file is
    // not enough to pass as valid.
    testsupport::write_file(default_db(), "");
    const auto r = meter({"--enable_database"}, "\n\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The enabled flag alone does not lead to the short way out: with a damaged file the full
    // dialogue runs, as for a first setup.
    EXPECT_TRUE(has(r.out, "  1. Insert the database directory: "));
    EXPECT_EQ(testsupport::read_file(default_db() + ".de_save"), "");
    EXPECT_TRUE(db().is_db_valid());
}

TEST_F(Console, RepairRebuildsAndKeepsTheDamagedFile) {
    make_database(true);
    testsupport::write_file(default_db(), "");
    // Repair uses the suffix ".d_save", while enabling uses ".de_save". With the plain name
    // occupied, this backup becomes ".d_save.1".
    testsupport::write_file(default_db() + ".d_save", "older");
    set_collection_dir("/music");
    // "3" is outside the two options and "abc" is not a number; each is refused and the menu asks
    // again. "1" then rebuilds, and the run still ends with exit code 0.
    const auto r = meter({"-q", "top"}, "3\nabc\n1\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 61 is the length of the expected line with its two blanks and newline, so just the start of
    // stderr is compared and messages of the rebuild may follow.
    EXPECT_EQ(r.err.substr(0, 61), "Error: It seems that there is some problem with the db ...  \n");
    EXPECT_TRUE(has(r.out, "  \n It likes that your database have some problems \n  \n Options: \n"
                           "   1. Rebuild the database and back-up the damaged db\n"
                           "   2. Disable the database \n  \n > "));
    EXPECT_TRUE(has(r.out, " !! Please insert a valid option number in the [1 .. 2]\n"));
    EXPECT_TRUE(has(r.out, " !! Please insert a valid number \n"));
    EXPECT_TRUE(has(r.out, " The old database has been saved in the file: " + default_db() +
                               ".d_save.1 \n"));
    EXPECT_EQ(testsupport::read_file(default_db() + ".d_save"), "older");
    EXPECT_TRUE(fs::exists(default_db() + ".d_save.1"));
    EXPECT_TRUE(db().is_db_valid());
    EXPECT_TRUE(db_is_enabled());
    // A rebuild replaces the database file but keeps the settings: the collection folder set above
    // and the enabled flag survive.
    EXPECT_EQ(get_collection_dir(), "/music");
}

TEST_F(Console, RepairCanDisableOrStopAtEndOfInput) {
    make_database(true);
    testsupport::write_file(default_db(), "garbage");

    // Without an answer the repair menu stops with exit code 1. File and flag must be as before,
    // because the next run starts from the same damaged state.
    const auto stopped = meter({"-q"});
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_TRUE(has(stopped.err, "nothing was changed"));
    EXPECT_EQ(testsupport::read_file(default_db()), "garbage");
    EXPECT_TRUE(db_is_enabled());

    // Disabling changes the setting and leaves the damaged file in its place, with its content
    // untouched.
    const auto r = meter({"-q"}, "2\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, " The database has been disabled \n Type: redudedid --enable_database \n"
                           " For enabling the database \n  \n"));
    EXPECT_FALSE(db_is_enabled());
    EXPECT_EQ(testsupport::read_file(default_db()), "garbage");
}

TEST_F(Console, QueryErrorsAreExact) {
    // The path is set but nothing is built, so the query meets a missing file.
    set_db_path(default_db());
    const auto missing = meter({"-q"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err,
              "Error: The database does not exist \nError: type redudedid -q for more info. \n");

    // The database is disabled from here on. Queries still run against it, as the empty "top" at
    // the end shows; the flag does not block reading.
    make_database(false);
    const auto invalid = meter({"-q", "tops"});
    EXPECT_EQ(invalid.exit_code, 1);
    EXPECT_EQ(invalid.err, "Error: -q invalid parameter . \nError: type redudedid -q for more info. \n");

    // The first request has a bad number of results, the second a good one followed by a bad
    // minimum track count. Both are refused before anything reaches stdout.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "top", "abc"}, {"-q", "top_art", "5", "x"}}) {
        const auto r = meter(args);
        EXPECT_EQ(r.exit_code, 1) << args[2];
        EXPECT_TRUE(has(r.err, "must be a whole number")) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto empty = meter({"-q", "top"});
    EXPECT_EQ(empty.exit_code, 0);
    // An empty result is an empty text, with no title or rules, and the command line adds the
    // newline.
    EXPECT_EQ(empty.out, "\n");
}

TEST_F(Console, QueryMenuRefusesBadNumbersAndShowsTheCommandLine) {
    make_database(true);
    dbtest::store_album(1, 12, {12, 13}, 0, "Solo");
    // "9" and "-1" are out of range and "abc" is no number, so the menu asks three more times. "3"
    // picks the artist list, "y" opens the options, "20" is the number of results and "1" the
    // minimum track count.
    const auto r = meter({"-q", "help"}, "9\n-1\nabc\n3\ny\n20\n1\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "----- QUERY HELPER -----\n  \n Choose one of the following query: \n"));
    EXPECT_TRUE(has(r.out, " 0. Exit \n  \n > "));
    // Each refusal stands on the line of its prompt because the typed newline is not part of the
    // output.
    EXPECT_TRUE(has(r.out, " >  !! Please insert a valid option number in the [0 .. 8]\n > "
                           " !! Please insert a valid option number in the [0 .. 8]\n >  !! Please "
                           "insert a valid number \n > "));
    // The answers come back as the command "-q top_art 20 1", which gives the same query without
    // the menu.
    EXPECT_TRUE(has(r.out, " Do you want to set the query extended options? [N/y] (default: No)\n > "
                           "Insert the number of desired results: \n > Insert the minimal number of "
                           "tracks required for inserting an artist in the result: \n > \n"
                           "equivalent command line:\n>    redudedid -q top_art 20 1 \n\n\n"));
    EXPECT_TRUE(has(r.out, " Top Artists\n"));
    // (12 + 13) / 2 = 12.50 over two tracks. The default minimum of 10 tracks would leave this
    // artist out, so the row also shows that the typed 1 was used.
    EXPECT_TRUE(has(r.out, "  12.50    Solo    2           \n"));
}

// A typed whole number is judged against the range however many digits it
// has; only text that is not a whole number gets the "valid number" answer.
TEST_F(Console, MenuAnswersTooLongForSixtyFourBitsAreOutOfRange) {
    make_database(true);
    const std::string out_of_range = " >  !! Please insert a valid option number in the [0 .. 8]\n";
    const std::string not_a_number = " >  !! Please insert a valid number \n";
    // parse_whole_number gives no value both for these texts and for numbers beyond 64 bits, so
    // the menu needs a check of its own to choose between the two messages. A sign and surrounding
    // blanks are allowed; a trailing letter or an exponent is not.
    const std::pair<std::string, std::string> cases[] = {
        {"99999999999999999999", out_of_range},
        {"-99999999999999999999", out_of_range},
        {" +123456789012345678901234 ", out_of_range},
        {"99999999999999999999x", not_a_number},
        {"9e99", not_a_number},
    };
    for (const auto& [answer, expected] : cases) {
        // The refused answer brings the prompt back, and "0" then leaves the menu, so exit code 0
        // is expected in each case.
        const auto r = meter({"-q"}, answer + "\n0\n");
        ASSERT_EQ(r.exit_code, 0) << answer << "\n" << r.err;
        EXPECT_TRUE(has(r.out, expected)) << answer << "\n" << r.out;
    }
}

TEST_F(Console, NumberOfResultsGoesUpToTwoToThe31) {
    make_database(true);
    dbtest::store_album(1, 12, {12, 13});
    // "1" is the top list and "YES" passes for yes in capitals. 2147483649 is 2^31 + 1 and
    // refused; 2147483648 is 2^31 and accepted. The limit is one more than a signed 32-bit integer
    // holds, so the value needs a wider type along the whole way.
    const auto r = meter({"-q"}, "1\nYES\n2147483649\n2147483648\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, " !! Please insert a valid option number in the [0 .. 2147483648]\n"));
    EXPECT_TRUE(has(r.out, ">    redudedid -q top 2147483648 \n"));
    EXPECT_TRUE(has(r.out, " Top DR tracks\n"));
}

TEST_F(Console, QueryMenuHistogramAsksNoMoreAndEndOfInputStops) {
    make_database(true);
    dbtest::store_album(1, 12, {12, 13});
    // The histogram takes no limit, so "7" is the only answer needed; a further question would
    // meet the end of input and fail the run.
    const auto hist = meter({"-q"}, "7\n");
    ASSERT_EQ(hist.exit_code, 0) << hist.err;
    EXPECT_FALSE(has(hist.out, "extended options"));
    EXPECT_TRUE(has(hist.out, ">    redudedid -q hist \n"));
    EXPECT_TRUE(has(hist.out, " DR histogram\n"));

    // Input ends at the question about extended options. The run stops there with exit code 1,
    // before it prints the command line or a result.
    const auto closed = meter({"-q"}, "1\n");
    EXPECT_EQ(closed.exit_code, 1);
    EXPECT_FALSE(has(closed.out, "equivalent command line"));

    // Leaving through "0" is a normal end with exit code 0, unlike running out of input, though
    // neither runs a query.
    const auto exit = meter({"-q"}, "0\n");
    EXPECT_EQ(exit.exit_code, 0);
    EXPECT_FALSE(has(exit.out, "equivalent command line"));
}

TEST_F(Console, DisableAndDump) {
    make_database(true);
    const auto off = meter({"--disable_database"});
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.err, "The local DR database is disabled! \n");
    EXPECT_FALSE(db_is_enabled());

    // Dumping works with the database disabled. The text must equal the stored file byte for byte,
    // so a change of the schema or of the rows a build inserts needs that file updated too.
    const auto dump = meter({"--dump_database"});
    EXPECT_EQ(dump.exit_code, 0);
    EXPECT_EQ(dump.out, testsupport::read_file(fs::path(PELLORA_TEST_DATA_DIR) / "data" /
                                               "fresh_database_dump.sql"));

    // Dumping a path without a file opens a new, empty database there: the output is a transaction
    // with nothing in it, and a file is left behind.
    set_db_path(cfg_dir() + "/missing.db");
    const auto none = meter({"--dump_database"});
    EXPECT_EQ(none.out, "BEGIN TRANSACTION;\n\nCOMMIT;\n\n");
    EXPECT_TRUE(fs::is_regular_file(cfg_dir() + "/missing.db"));

    // With plain text in the file, SQLite cannot read it as a database, and the command reports
    // that with exit code 1 instead of an empty dump.
    testsupport::write_file(cfg_dir() + "/missing.db", "text, not a database");
    const auto text = meter({"--dump_database"});
    EXPECT_EQ(text.exit_code, 1);
    EXPECT_TRUE(has(text.err, "Error: The local DR database cannot be read: ")) << text.err;
}
