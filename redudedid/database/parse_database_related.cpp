// The meter's entry, before any other work: the database commands, and the repair
// dialogue when the enabled database is not usable.
#include "redudedid/database/database.h"
#include "redudedid/database/database_utils.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"
#include "redudedid/ovra_global.h"
#include "redudedid/ovra_steps.h"

namespace redudedid {
namespace {

// Only a finished dialogue counts as success. Closed input is explained on the error stream; any
// other ending returns 1 without a message from here.
int status_of(dialogue_end end) {
    if (end == dialogue_end::done) return 0;
    if (end == dialogue_end::input_closed)
        print_err("The input ended before every question was answered; nothing was changed.");
    return 1;
}

// Takes the words by value so that it can clear its own copy. The existence test comes first, so
// even the help menu is refused while there is no database.
int run_query(std::vector<std::string> words) {
    // A bare -q reaches us from the option parser as one empty word.
    if (words.size() == 1 && words.front().empty()) words.clear();
    const std::string hint = "type " + get_exe_name() + " -q for more info.";
    if (!database_exists()) {
        print_err("The database does not exist");
        print_err(hint);
        return 1;
    }
    if (words.empty() || words.front() == "help") return status_of(query_helper());
    if (!is_query_code(words.front())) {
        print_err("-q invalid parameter .");
        print_err(hint);
        return 1;
    }
    // Only a badly formed request is handled here, with the usage hint added. An sqlite_error
    // passes through to the handler in parse_database_related.
    try {
        if (auto text = database_exec_query(words, ExtendedTextTable())) print_out(*text);
    } catch (const query_request_error& e) {
        print_err(e.what());
        print_err(hint);
        return 1;
    }
    return 0;
}

}  // namespace

// A returned number means the options were handled here and is the status to end with; nullopt
// lets the caller go on. The first option that matches wins, so enabling beats disabling, and both
// beat a dump or a query.
std::optional<int> parse_database_related(const OvraOptions& options) {
    try {
        if (options.enable_database) return status_of(enable_database(true));
        if (options.disable_database) {
            enable_db(false);
            print_msg("The local DR database is disabled! ");
            return 0;
        }
        if (options.dump_database) {
            dr_database_singletone().get().dump();
            return 0;
        }
        // Comes after the enable, disable and dump branches, so an unusable database can still be
        // switched off, and before the query, which needs a valid one. A disabled database is not
        // checked.
        if (db_is_enabled() && !dr_database_singletone().get().is_db_valid()) {
            print_err("It seems that there is some problem with the db ... ");
            return status_of(fix_problematic_database());
        }
        if (options.query) return run_query(*options.query);
    } catch (const sqlite_error& e) {
        print_err(std::string("The local DR database cannot be read: ") + e.what());
        return 1;
    }
    return std::nullopt;
}

}  // namespace redudedid
