// The query menu and the runner of one canned query.
#include <algorithm>
#include <cctype>
#include <memory>

#include "common/text.h"
#include "redudedid/database/console_input.h"
#include "redudedid/database/database_utils.h"
#include "redudedid/database/query.h"
#include "redudedid/database/query_table.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_global.h"

namespace redudedid {
namespace {

// Ties the word typed after -q to a table title, a menu number and the query class to create.
struct query_kind {
    const char* code;
    const char* title;
    int menu_number;
    std::unique_ptr<query> (*make)();
};

// Gives every query class the same function signature, so that one table can hold them all.
template <typename Q>
std::unique_ptr<query> make_query() {
    return std::make_unique<Q>();
}

// The numbers must agree with the menu lines printed by query_helper, with has_extended_options
// and with the test for 3 in extended_options. The codes are what users type, and "top_art" is
// also compared by name in database_exec_query.
const query_kind kKinds[] = {
    {"top", "Top DR tracks", 1, make_query<query_top_dr>},
    {"top_alb", "Top DR Albums", 2, make_query<query_top_albums_dr>},
    {"top_art", "Top Artists", 3, make_query<query_top_artists>},
    {"evol", "DR evolution", 4, make_query<query_date_dr_evolution>},
    {"worst", "Worst DR Tracks", 5, make_query<query_worst_dr>},
    {"worst_alb", "Worst DR Albums", 6, make_query<query_worst_albums_dr>},
    {"hist", "DR histogram", 7, make_query<query_dr_histogram>},
    {"codec", "Codec Info", 8, make_query<query_dr_codec>},
};

const query_kind* kind_by_code(const std::string& code) {
    for (const auto& k : kKinds)
        if (code == k.code) return &k;
    return nullptr;
}

const query_kind* kind_by_menu(std::int64_t n) {
    for (const auto& k : kKinds)
        if (n == k.menu_number) return &k;
    return nullptr;
}

// The numbers left out, 4, 7 and 8, belong to queries whose SQL has no limit, so there is nothing
// to ask.
bool has_extended_options(std::int64_t menu) {
    return menu == 1 || menu == 2 || menu == 3 || menu == 5 || menu == 6;
}

// Throws instead of falling back to a default, so a mistyped number ends the request with a
// message that quotes it.
std::int64_t request_number(const std::string& text, const char* what) {
    if (auto n = parse_whole_number(text)) return *n;
    throw query_request_error(std::string("-q the ") + what + " must be a whole number, not \"" +
                              text + "\"");
}


}  // namespace

bool is_query_code(const std::string& code) {
    return code == "help" || kind_by_code(code) != nullptr;
}

// Nothing at all means the input closed, while an empty list means the query has no options.
// Otherwise the list holds the limit and, for the artists, the track minimum after it, the same
// order as on the command line.
std::optional<std::vector<std::int64_t>> extended_options(int menu_number) {
    std::vector<std::int64_t> out;
    if (!has_extended_options(menu_number)) return out;
    print_out("Insert the number of desired results: ");
    auto n = input_number();
    if (!n) return std::nullopt;
    out.push_back(*n);
    if (menu_number == 3) {
        print_out("Insert the minimal number of tracks required for inserting an artist in the "
                  "result: ");
        auto m = input_number();
        if (!m) return std::nullopt;
        out.push_back(*m);
    }
    return out;
}

dialogue_end query_helper() {
    for (std::string_view line :
         {"----- QUERY HELPER -----", "  ", " Choose one of the following query: ", "  ",
          " 1. The list of the best DR tracks ", " 2. The list of the best DR Albums ",
          " 3. The list of the best DR Artists ",
          " 4. The DR time evolution, according with your collection",
          " 5. The list of the worst DR tracks  ", " 6. The list of the worst DR albums ",
          " 7. The DR histogram ", " 8. Used audio CODEC and mean DR ", " 0. Exit ", "  "})
        print_out(line);
    // The look-up further down dereferences its result unchecked and relies on this range: 0
    // returns before it, and 1 to 8 each have an entry.
    const auto choice = input_number(0, 8);
    if (!choice) return dialogue_end::input_closed;

    std::vector<std::int64_t> numbers;
    if (has_extended_options(*choice)) {
        print_out(" Do you want to set the query extended options? [N/y] (default: No)");
        const auto yes = read_answer(" > ");
        if (!yes) return dialogue_end::input_closed;
        // Any other answer, an empty line included, counts as no and keeps the defaults.
        if (common::text::lower_ascii(*yes) == "y" || common::text::lower_ascii(*yes) == "yes") {
            auto ext = extended_options(static_cast<int>(*choice));
            if (!ext) return dialogue_end::input_closed;
            numbers = *ext;
        }
    }
    if (*choice == 0) return dialogue_end::done;

    // Builds the words a user would have typed, so the menu and the command line share one path.
    // Choice 3 with 20 and 5 becomes "top_art 20 5", which is both shown and run.
    std::vector<std::string> request{kind_by_menu(*choice)->code};
    for (auto n : numbers) request.push_back(std::to_string(n));
    std::string command = ">    " + get_exe_name() + " -q";
    for (const auto& item : request) command += " " + item;
    print_out("");
    print_out("equivalent command line:");
    print_out(command + " ");
    print_out("");
    // The first word comes from the table and is never "help", so this call cannot lead back into
    // the menu.
    const auto text = database_exec_query(request, ExtendedTextTable());
    print_out("");
    print_out(text.value_or(""));
    return dialogue_end::done;
}

// Returns the finished table text, or nothing after "help", whose menu has already printed its own
// result. Bad requests throw query_request_error.
std::optional<std::string> database_exec_query(const std::vector<std::string>& request,
                                               ExtendedTextTable table) {
    if (request.empty()) throw query_request_error("Option not allowed");
    // Parsed before the code is looked at, so a malformed number is refused even for queries that
    // ignore the limit. The 30 here replaces the default set by the query constructor, so both
    // places must change together.
    const std::int64_t results =
        request.size() > 1 ? request_number(request[1], "number of results") : 30;
    if (request[0] == "help") {
        query_helper();
        return std::nullopt;
    }
    const query_kind* kind = kind_by_code(request[0]);
    if (!kind) throw query_request_error("Option not allowed");
    std::unique_ptr<query> q = kind->make();
    q->set_limit(results);
    // The code test is what makes the cast below valid, since that entry creates a
    // query_top_artists. Without a third word, as in "top_art 20", the minimum stays at 10.
    if (request[0] == "top_art" && request.size() > 2) {
        const std::int64_t min_track = request_number(request[2], "minimal number of tracks");
        static_cast<query_top_artists&>(*q).set_min_track(min_track);
    }
    const auto rows = q->exec_query();
    return query_table_text(rows, table, kind->title, q->get_col_keys());
}

}  // namespace redudedid
