// Building, enabling and repairing the local DR database; reading numbers.
#include "redudedid/database/database_utils.h"

#include <cctype>
#include <charconv>
#include <filesystem>

#include "redudedid/database/console_input.h"
#include "redudedid/database/database.h"
#include "redudedid/support/writable_path.h"
#include "redudedid/database/path_text.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"
#include "redudedid/ovra_global.h"

namespace redudedid {
namespace {

const std::string kPrompt = "     > ";
const std::string kDashes = std::string(94, '-') + " ";
const std::string kDbFileName = "ovra_database.db";

void out_lines(std::initializer_list<std::string_view> lines) {
    for (auto line : lines) print_out(line);
}

// True for an empty text as well, which is how a bare Enter selects the default folder. The
// unsigned char matters: isspace is undefined for most negative values.
bool only_space(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isspace(c)) return false;
    return true;
}

// Drops inner white space too, so " a n y " is read as "any". The result serves that comparison
// only; the path is made from the text with its spaces.
std::string without_space(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (!std::isspace(c)) out += static_cast<char>(c);
    return out;
}

std::optional<std::string> ask_database_folder() {
    const std::string fallback = folder_part(get_db_path());
    while (true) {
        print_out("  1. Insert the database directory: Default [" + fallback + "]:");
        auto answer = read_answer(kPrompt);
        if (!answer) return std::nullopt;
        // Expansion comes before the blank test, so an answer that expands to nothing also gets
        // the default.
        const std::string expanded = expand_user_and_vars(*answer);
        if (only_space(expanded)) return fallback;
        const std::string path = absolute_normal(expanded);
        if (test_path_validity(path)) return path;
        print_out("  - [ " + path + " ] is not a directory, please insert an acceptable directory name");
    }
}

std::optional<std::string> ask_collection_folder() {
    while (true) {
        print_out("  2. Insert your collection directory: Default [any] ");
        auto answer = read_answer(kPrompt);
        if (!answer) return std::nullopt;
        const std::string expanded = expand_user_and_vars(*answer);
        const std::string bare = without_space(expanded);
        // An absolute folder begins with "/", so this value lets it pass the prefix test in
        // write_to_local_database. The word "any" is matched in lower case only.
        if (bare.empty() || bare == "any") return std::string("/");
        const std::string path = absolute_normal(expanded);
        std::error_code ec;
        // This folder must exist already: build_and_enable creates the database folder but not
        // this one.
        if (std::filesystem::is_directory(path, ec)) return path;
        print_out("  - [ " + path + " ] is not a directory, please insert an existing directory name");
    }
}

// Moves the file at `path` to a free name made with `suffix`; the new name,
// or nothing when the file could not be moved.
std::optional<std::string> move_aside(const std::string& path, const std::string& suffix) {
    const std::string target = free_backup_name(path, suffix);
    std::error_code ec;
    std::filesystem::rename(path, target, ec);
    if (ec) {
        print_err("The database file " + path + " could not be moved to " + target + ": " +
                  ec.message());
        return std::nullopt;
    }
    return target;
}

dialogue_end build_and_enable(const database_folders& folders) {
    std::error_code ec;
    std::filesystem::create_directories(folders.db_dir, ec);  // a failure shows in the build
    // The path must be set before the build, which opens whatever file is configured. The root
    // folder is a special case: "/" gives "/ovra_database.db", while "/music" gives
    // "/music/ovra_database.db".
    set_db_path((folders.db_dir == "/" ? "" : folders.db_dir) + "/" + kDbFileName);
    set_collection_dir(folders.coll_dir);
    print_msg("Preparing database .... ");
    dr_database& db = dr_database_singletone().get();
    try {
        db.build_database();
    } catch (const std::exception& e) {
        print_msg(std::string("The database could not be built: ") + e.what());
    }
    // The file itself decides, not the build: a script that failed over a database already valid
    // still ends as done.
    return db.is_db_valid() ? dialogue_end::done : dialogue_end::failed;
}

// A whole number however many digits it has (optional sign, white space
// around it): one too large for 64 bits is still a number, just out of range.
bool looks_whole(const std::string& text) {
    // Separates the two messages of input_number: 99999999999999999999 passes here although
    // parse_whole_number gives nothing for it, while "12a" and a lone "-" fail.
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b < e && (text[b] == '+' || text[b] == '-')) ++b;
    if (b == e) return false;
    for (std::size_t i = b; i < e; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace

std::optional<std::int64_t> parse_whole_number(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // from_chars takes a minus sign but no plus, so the plus is skipped by hand; the test below
    // then refuses "+-5", which would otherwise be read as -5.
    const bool plus = b < e && text[b] == '+';
    if (plus) ++b;
    if (b == e || (plus && text[b] == '-')) return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    // A number past 64 bits sets ec, and text after the digits, as in "12a", leaves ptr short of
    // the end; both give nothing.
    if (ec != std::errc{} || ptr != text.data() + e) return std::nullopt;
    return value;
}

std::optional<std::int64_t> input_number(std::int64_t lo, std::int64_t hi) {
    while (true) {
        auto line = read_answer(" > ");
        if (!line) return std::nullopt;
        const auto n = parse_whole_number(*line);
        // With the range 1 to 2, "abc" gets the first message, "3" and a number too long for 64
        // bits get the second, and "2" is returned.
        if (!n && !looks_whole(*line)) {
            print_out(" !! Please insert a valid number ");
        } else if (!n || *n < lo || *n > hi) {
            print_out(" !! Please insert a valid option number in the [" + std::to_string(lo) +
                      " .. " + std::to_string(hi) + "]");
        } else {
            return n;
        }
    }
}

// Only gathers the answers; the settings and the file are changed later by build_and_enable, so
// input that ends at either question leaves both as they were.
std::optional<database_folders> local_dr_database_configure() {
    out_lines({kDashes, "- " + get_exe_name() + " --  ", "- Local DR database - Configuration procedure ",
               kDashes, "  ",
               "  The database, if enabled, automatically stores all DR result in a local database ",
               "  - You must set up some parameters to use the database -", "  "});
    auto db_dir = ask_database_folder();
    if (!db_dir) return std::nullopt;
    out_lines({"  ", kDashes, "  ",
               "     If you set a collection directory ONLY the tracks inside this base folder and "
               "sub-folders ",
               "     will be added to the database.",
               "     If you insert 'any' all analyzed tracks will be added to the database "});
    auto coll_dir = ask_collection_folder();
    if (!coll_dir) return std::nullopt;
    out_lines({"  ", " type: " + get_exe_name() + " -q ", " For more details and querying the database ",
               kDashes});
    return database_folders{*db_dir, *coll_dir};
}

dialogue_end enable_database(bool prompt) {
    dr_database& db = dr_database_singletone().get();
    // An enabled file is checked too: calling a damaged file ready would only
    // defer the failure to the next run.
    const bool exists = database_exists();
    // A database that is already valid skips the block below, so no question is asked even with
    // prompt set.
    bool ready = exists && db.is_db_valid();
    const bool move_invalid = exists && !ready;
    if (!ready) {
        std::optional<database_folders> folders;
        // The assignment inside the condition runs only with prompt set; without it the next line
        // fills folders, so the dereference below has a value on both ways.
        if (prompt && !(folders = local_dr_database_configure())) return dialogue_end::input_closed;
        if (!prompt) folders = database_folders{folder_part(get_db_path()), get_collection_dir()};
        // Only now, with every answer given, is anything changed.
        if (move_invalid && !move_aside(get_db_path(), ".de_save")) {
            print_err("The building procedure of the database has failed ... retry ");
            return dialogue_end::failed;
        }
        // The move above has to come first, while the old setting still names the damaged file:
        // build_and_enable replaces the database path with the one from the answers.
        ready = build_and_enable(*folders) == dialogue_end::done;
    }
    if (!ready) {
        print_err("The building procedure of the database has failed ... retry ");
        return dialogue_end::failed;
    }
    // Enabling comes last, so a failed build does not turn the database on.
    enable_db(true);
    print_msg("The local DR database is ready and enabled! It is located in the file: " +
              get_db_path() + "  ");
    return dialogue_end::done;
}

dialogue_end fix_problematic_database() {
    out_lines({"  ", " It likes that your database have some problems ", "  ", " Options: ",
               "   1. Rebuild the database and back-up the damaged db", "   2. Disable the database ",
               "  "});
    const auto choice = input_number(1, 2);
    if (!choice) return dialogue_end::input_closed;
    if (*choice == 2) {
        enable_db(false);
        out_lines({" The database has been disabled ", " Type: " + get_exe_name() + " --enable_database ",
                   " For enabling the database ", "  "});
        return dialogue_end::done;
    }
    if (database_exists()) {
        // Moving the file first makes enable_database build a new one, with the current folders
        // and without questions. When the move fails, nothing is built and the old file stays in
        // place.
        const auto saved = move_aside(get_db_path(), ".d_save");
        if (!saved) return dialogue_end::failed;
        out_lines({"  ", " The old database has been saved in the file: " + *saved + " ", "  "});
    }
    return enable_database(false);
}

}  // namespace redudedid
