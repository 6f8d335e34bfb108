// Runs threads: the decoding pass, the DR database search and a stop from another thread.
//
// A lookup that is asked to stop: it ends at once, whatever it is doing,
// with what it has and every section told.
#include <atomic>
#include <stop_token>
#include <thread>

#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::LookupTest;
using Clock = std::chrono::steady_clock;
using lookup::Section;

// How long a stopped lookup may take to return, from the stop request on.
std::chrono::milliseconds stop_bound() {
    return std::chrono::milliseconds(static_cast<long long>(500 * testsupport::time_factor()));
}

bool has_note(const lookup::LookupResult& r, const std::string& line) {
    return std::find(r.notes.begin(), r.notes.end(), line) != r.notes.end();
}

class Stop : public LookupTest {
protected:
    // Counts the sections told, and asks for the stop when `when` says so.
    void stop_when(std::function<bool(const std::string& stage, std::optional<double> share)> when) {
        options.stop = source.get_token();
        options.observer.on_progress = [this, when](const std::string& stage, std::optional<double> share) {
            if (!source.stop_requested() && when(stage, share)) {
                stopped_at = Clock::now();
                source.request_stop();
            }
        };
        options.observer.on_section = [this](const lookup::LookupResult&, Section s) {
            told |= static_cast<unsigned>(s);
        };
    }

    std::stop_source source;
    Clock::time_point stopped_at{};
    unsigned told = 0;
};

TEST_F(Stop, WhileTheFileIsDecodedEndsAtOnce) {
    options.measurements.file_pass = lookup::default_measurement_jobs().file_pass;  // the real decoding pass
    // Long enough that its decoding still runs when the stop comes.
    const auto path = lookupfixture::long_tagged_flac(dir / "Artist - Album" / "01.flac", 120);
    stop_when([](const std::string& stage, std::optional<double> share) {
        return stage == "Midiendo" && share && *share > 0.02;
    });
    const auto r = run(path);
    const auto took = Clock::now() - stopped_at;
    ASSERT_TRUE(source.stop_requested()) << "the decoding ended before the stop came";
    EXPECT_LT(took, stop_bound());
    EXPECT_TRUE(has_note(r, "Consulta detenida"));
    EXPECT_EQ(told, 0x1FFu) << "every section is told, the last one included";
    // The figures the pass had not made are missing, without a note of their own.
    EXPECT_EQ(r.dr, "NA");
    EXPECT_FALSE(r.file_error);
    for (const auto& note : r.notes) EXPECT_EQ(note.find("decodificar"), std::string::npos) << note;
}

// A request in flight ends at the stop, long before its time limit, and
// so do the searches and waits that would follow it.
TEST_F(Stop, WhileAServiceKeepsItWaitingEndsAtOnce) {
    fakes::SilentListener silent;  // accepts the connection, never answers
    testsupport::ScopedEnv mb("PELLORA_MUSICBRAINZ_URL", silent.url());
    lookup::ServiceTiming slow = lookup::service_timing();
    slow.request_limit = std::chrono::seconds(30);
    lookup::set_service_timing(slow);
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    options.stop = source.get_token();
    std::jthread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stopped_at = Clock::now();
        source.request_stop();
    });
    const auto r = run(path);
    EXPECT_LT(Clock::now() - stopped_at, stop_bound());
    EXPECT_TRUE(has_note(r, "Consulta detenida"));
    EXPECT_FALSE(has_note(r, "MusicBrainz no responde (tiempo agotado)"));
    EXPECT_TRUE(searched.empty()) << "no DR database search after the stop";
}

// The DR database's search and detail pages, which run on threads of their
// own, end at the stop as well.
TEST_F(Stop, WhileTheDrDatabaseIsAskedEndsAtOnce) {
    fakes::FakeServer site_server;
    fakes::FakeDrDatabase site(site_server);
    testsupport::ScopedEnv url("PELLORA_DR_DATABASE_URL", site_server.url());
    site.search_page("B", {fakes::dr_search_page({}), "text/html", 200, /*hang=*/true});
    options.measurements.dr_database_search = lookup::default_measurement_jobs().dr_database_search;
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    stop_when([](const std::string& stage, std::optional<double>) { return stage == "Buscando otras ediciones"; });
    const auto r = run(path);
    ASSERT_TRUE(source.stop_requested());
    EXPECT_LT(Clock::now() - stopped_at, stop_bound());
    EXPECT_TRUE(r.dr_comparisons.empty());
    EXPECT_EQ(told, 0x1FFu);
}

TEST_F(Stop, BeforeItStartsAsksNothing) {
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    source.request_stop();
    options.stop = source.get_token();
    const auto started = Clock::now();
    const auto r = run(path);
    EXPECT_LT(Clock::now() - started, stop_bound());
    EXPECT_EQ(server.count(), 0u);
    EXPECT_TRUE(searched.empty()) << "no DR database search";
    EXPECT_TRUE(has_note(r, "Consulta detenida"));
    EXPECT_EQ(r.artist, "A") << "what the file says is kept";
}

}  // namespace
