// The text-terminal side of the local DR database: building and enabling it,
// the repair dialogue, the query menu and the runner of one canned query.
// Dialogues read answers line by line from standard input; at end of input
// they stop at once and change nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "redudedid/tables/table.h"

namespace redudedid {

// How a dialogue ended.
enum class dialogue_end {
    done,          // every question was answered and the work succeeded
    failed,        // answered, but the database could not be made ready
    input_closed,  // standard input ended before the last answer
};

struct database_folders {
    std::string db_dir;    // a folder; the file inside it is "ovra_database.db"
    std::string coll_dir;  // "/" admits every folder
};

// A -q request the query runner refuses; what() is the error line's text.
class query_request_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t kNumberRangeHigh = 2147483648;  // 2^31, inclusive

// The interactive configuration; nothing when the input ended.
std::optional<database_folders> local_dr_database_configure();

// Makes sure a valid database exists and enables it; without `prompt` the
// current settings are used instead of asking.
dialogue_end enable_database(bool prompt = true);

// The repair dialogue for an enabled database that is not valid.
dialogue_end fix_problematic_database();

// Reads until a whole number inside [lo .. hi] is given; nothing at end of input.
std::optional<std::int64_t> input_number(std::int64_t lo = 0, std::int64_t hi = kNumberRangeHigh);

// The extra numbers of menu entries 1, 2, 3, 5 and 6; nothing at end of input.
std::optional<std::vector<std::int64_t>> extended_options(int menu_number);

// The query menu: one question, one query.
dialogue_end query_helper();

// Runs one request (code, optional number of results, optional minimum track
// count) and returns the table text; nothing for the code help (which runs
// the menu). Throws query_request_error for an unknown code or a number that
// is not a whole number; SQL errors propagate.
std::optional<std::string> database_exec_query(const std::vector<std::string>& request,
                                               ExtendedTextTable table = ExtendedTextTable());

// The codes accepted after -q.
bool is_query_code(const std::string& code);

// A whole number, optionally signed, white space around it allowed.
std::optional<std::int64_t> parse_whole_number(const std::string& text);

}  // namespace redudedid
