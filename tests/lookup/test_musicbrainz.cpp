// Runs threads: requests paced from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lookup/services/musicbrainz/cover_art.h"
#include "lookup/measuring/images.h"
#include "lookup/services/musicbrainz/musicbrainz.h"
#include "lookup/services/request_pacer.h"
#include "lookup/record/title_match.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nlohmann::json;

// Measured on the steady clock, so an adjustment of the system time during a test cannot shorten
// or lengthen a wait.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// MusicBrainz and the Cover Art Archive on one fake server, with short waits.
class MusicBrainz : public ::testing::Test {
protected:
    void SetUp() override {
        // The 20 ms are the spacing between requests and the 300 ms the longest Retry-After
        // obeyed; the tests below assert bounds taken from both.
        lookup::set_service_timing(fakes::quick_timing(20ms, 300ms));
    }
    // The timing belongs to the whole process, so the defaults are put back for tests that run
    // later.
    void TearDown() override { lookup::set_service_timing({}); }

    // Declared before the two variables because their initialisers call server.url(); members are
    // destroyed in reverse, so both guards end before the server does.
    fakes::FakeServer server;
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", server.url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", server.url()};
};

TEST_F(MusicBrainz, RecordingRequestCarriesHeadersAndParameters) {
    // The route is a prefix: it also answers /ws/2/recording/rec-1, and the recorded path then
    // shows which id was asked for.
    server.json("GET", "/ws/2/recording/", R"({"id": "rec-1", "title": "Song"})");
    const json rec = lookup::mb_recording("rec-1").value;
    EXPECT_EQ(rec["title"], "Song");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/ws/2/recording/rec-1");
    // The parameters are compared after decoding, so the separators arrive here as spaces, unlike
    // those of the release request.
    EXPECT_EQ(seen[0].param("inc"), "artists releases release-groups media");
    EXPECT_EQ(seen[0].param("fmt"), "json");
    EXPECT_EQ(seen[0].header("User-Agent"), "pellora/1.0 (personal project)");
}

TEST_F(MusicBrainz, ReleaseRequestSendsThePlusSignsEscaped) {
    server.json("GET", "/ws/2/release/", R"({"id": "rel-1"})");
    EXPECT_EQ(lookup::mb_release("rel-1").value["id"], "rel-1");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // A bare + in a query decodes to a space; the plus signs survive here only because they were
    // sent as %2B.
    EXPECT_EQ(seen[0].param("inc"), "labels+media+release-groups");
}

TEST_F(MusicBrainz, AnIdFromTagsStaysOneSegment) {
    server.json("GET", "/ws/2/release/", R"({"id": "x"})");
    // Sent raw, the ? would start the query and the # would cut off what follows, fmt included.
    // Escaped, the id reaches the server whole, x is no parameter and fmt still arrives.
    lookup::mb_release("../../admin?x=1#y");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/ws/2/release/../../admin?x=1#y");  // decoded by the server: one segment
    EXPECT_EQ(seen[0].param("x"), "");
    EXPECT_EQ(seen[0].param("fmt"), "json");
}

TEST_F(MusicBrainz, RecordingAndReleaseFailuresAreValues) {
    server.json("GET", "/ws/2/recording/missing", R"({"error": "Not Found"})", 404);
    server.json("GET", "/ws/2/recording/broken", "{not json", 200);
    // Valid JSON, but an array where a recording is an object: it must count as unreadable, just
    // as the broken text does.
    server.json("GET", "/ws/2/recording/list", R"([{"id": "x"}])", 200);
    server.json("GET", "/ws/2/release/down", "oops", 500);
    using Kind = lookup::FailureKind;
    // The ASSERT leaves only this lambda, which is enough to keep r.failure from being
    // dereferenced when there is none. The value must be null as well, so a failed reply leaves no
    // partial data behind.
    auto expect_failure = [](const lookup::ServiceResult<json>& r, Kind kind, const std::string& note) {
        ASSERT_TRUE(r.failed()) << note;
        EXPECT_EQ(r.failure->service, lookup::Service::musicbrainz);
        EXPECT_EQ(r.failure->kind, kind) << note;
        EXPECT_EQ(r.note(), note);
        EXPECT_TRUE(r.value.is_null()) << note;
    };
    expect_failure(lookup::mb_recording("missing"), Kind::error_status, "MusicBrainz respondió con el estado 404");
    expect_failure(lookup::mb_recording("broken"), Kind::unreadable, "MusicBrainz dio una respuesta ilegible");
    expect_failure(lookup::mb_recording("list"), Kind::unreadable, "MusicBrainz dio una respuesta ilegible");
    expect_failure(lookup::mb_release("down"), Kind::error_status, "MusicBrainz respondió con el estado 500");
    // Replaces the fixture's address for the rest of the test. It works after earlier requests
    // only because the address is read again for each call.
    testsupport::ScopedEnv refused("PELLORA_MUSICBRAINZ_URL", fakes::refusing_url());
    expect_failure(lookup::mb_release("x"), Kind::refused, "MusicBrainz no responde (conexión rechazada)");
}

TEST_F(MusicBrainz, BarcodeAndCatalogueSearches) {
    server.json("GET", "/ws/2/release", R"({"releases": [{"id": "a"}, {"id": "b"}]})");
    EXPECT_EQ(lookup::mb_lookup_barcode("0123456789012").value.size(), 2u);
    // An empty label drops the label clause altogether, as the second query below shows; a given
    // one is added in quotes, which keeps "Blue Note" one phrase.
    EXPECT_EQ(lookup::mb_lookup_catno("UICY-1234", "").value.size(), 2u);
    EXPECT_EQ(lookup::mb_lookup_catno("UICY-1234", "Blue Note").value.size(), 2u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].param("query"), "barcode:0123456789012");
    EXPECT_EQ(seen[0].param("limit"), "10");
    EXPECT_EQ(seen[0].param("fmt"), "json");
    EXPECT_EQ(seen[1].param("query"), "catno:UICY-1234");
    EXPECT_EQ(seen[2].param("query"), "catno:UICY-1234 AND label:\"Blue Note\"");
}

TEST_F(MusicBrainz, SearchesGiveNothingOnBadReplies) {
    // In turn: releases that are no array, an array at the top level, text that is not JSON, a
    // good body under an error status, and an object without releases. Callers get an empty list
    // from each.
    for (const auto& [body, status] : std::vector<std::pair<std::string, int>>{
             {R"({"releases": {"id": "a"}})", 200},
             {R"([{"id": "a"}])", 200},
             {"<html>", 200},
             {R"({"releases": [{"id": "a"}]})", 500},
             {R"({"count": "3"})", 200}}) {
        server.json("GET", "/ws/2/release", body, status);
        EXPECT_TRUE(lookup::mb_lookup_barcode("1").value.empty()) << body;
        // This lookup asks the same /ws/2/release path as the barcode search, so the one route
        // serves both.
        EXPECT_TRUE(lookup::mb_release_group_releases("g").value.empty()) << body;
    }
    testsupport::ScopedEnv refused("PELLORA_MUSICBRAINZ_URL", fakes::refusing_url());
    const auto found = lookup::mb_lookup_catno("X-1", "L");
    EXPECT_TRUE(found.value.empty());
    // An empty list alone could mean that nothing matched; the note is what tells a failed search
    // apart.
    EXPECT_EQ(found.note(), "MusicBrainz no responde (conexión rechazada)");
}

TEST_F(MusicBrainz, ReleaseGroupReleasesParameters) {
    server.json("GET", "/ws/2/release", R"({"releases": [{"id": "a"}]})");
    EXPECT_EQ(lookup::mb_release_group_releases("rg-1").value.size(), 1u);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].param("release-group"), "rg-1");
    EXPECT_EQ(seen[0].param("inc"), "media+labels");
    EXPECT_EQ(seen[0].param("limit"), "100");
}

// Replies to the two query forms of the release-group search, in order.
void serve_forms(fakes::FakeServer& server, std::vector<std::string> replies) {
    // The handler outlives this function, so it shares ownership of the counter; atomic because
    // handlers run on the server's threads, not the test's.
    auto calls = std::make_shared<std::atomic<size_t>>(0);
    server.on("GET", "/ws/2/release-group", [replies, calls](const httplib::Request&, httplib::Response& res) {
        // The first request takes replies[0], the second replies[1]; later ones get an empty
        // object, which holds no groups and so reads as no hit.
        const size_t i = (*calls)++;
        res.set_content(i < replies.size() ? replies[i] : "{}", "application/json");
    });
}

TEST_F(MusicBrainz, ReleaseGroupSearchPrefersAlbumsAmongStrongMatchingHits) {
    // The single has the best score and the right title but the wrong type, and "Red Days" is an
    // album with the wrong title; the album at 95 wins over both.
    serve_forms(server, {R"({"release-groups": [
        {"id": "single", "title": "Blue Hours", "score": 100, "primary-type": "Single"},
        {"id": "other", "title": "Red Days", "score": 98, "primary-type": "Album"},
        {"id": "album", "title": "Blue Hours", "score": 95, "primary-type": "Album"}]})"});
    EXPECT_EQ(lookup::mb_search_release_group("Artist", "Blue Hours").value, "album");
    const auto seen = server.requests();
    // A hit in the fielded form ends the search: the free-text form is not sent.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].param("query"), "artist:\"Artist\" AND releasegroup:\"Blue Hours\"");
    EXPECT_EQ(seen[0].param("limit"), "10");
}

TEST_F(MusicBrainz, ReleaseGroupSearchTakesAnyTypeWhenNoAlbumMatches) {
    serve_forms(server, {R"({"release-groups": [
        {"id": "ep", "title": "blue hours!", "score": 90, "primary-type": "EP"}]})"});
    EXPECT_EQ(lookup::mb_search_release_group("Artist", "Blue Hours").value, "ep");
}

TEST_F(MusicBrainz, AWeakFirstHitEndsTheFormAndTheFreeTextFormFollows) {
    // The 79 of the first hit stops the reading of this form, so "late" is not taken despite its
    // 100. The second form's score is a string, "85", and must be read as a number.
    serve_forms(server, {R"({"release-groups": [
                             {"id": "weak", "title": "Blue Hours", "score": 79, "primary-type": "Album"},
                             {"id": "late", "title": "Blue Hours", "score": 100, "primary-type": "Album"}]})",
                         R"({"release-groups": [
                             {"id": "free", "title": "Blue Hours", "score": "85", "primary-type": "Album"}]})"});
    const auto t0 = Clock::now();
    EXPECT_EQ(lookup::mb_search_release_group("Artist", "Blue Hours").value, "free");
    // Two requests were made, so at least one 20 ms spacing lies between them.
    EXPECT_GE(seconds_since(t0), 0.02);
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].param("query"), "Artist Blue Hours");
}

TEST_F(MusicBrainz, ReleaseGroupSearchGivesNothingAfterTwoFailedForms) {
    server.json("GET", "/ws/2/release-group", "oops", 500);
    const auto found = lookup::mb_search_release_group("Artist", "Blue Hours");
    EXPECT_EQ(found.value, "");
    EXPECT_EQ(found.note(), "MusicBrainz respondió con el estado 500");
    // One request for each form: an error in the first does not stop the second, and a 500 is not
    // retried as a 503 is.
    EXPECT_EQ(server.count("/ws/2/release-group"), 2u);
}

TEST_F(MusicBrainz, SacdSearchReadsReleasesWhateverTheStatus) {
    // The 404 is deliberate: this search reads the body under an error status, where the barcode
    // search above gives nothing for a 500.
    server.json("GET", "/ws/2/release", R"({"releases": [{"id": "sacd"}]})", 404);
    const json releases = lookup::mb_search_sacd_releases("Artist", "Album").value;
    ASSERT_EQ(releases.size(), 1u);
    const auto seen = server.requests();
    EXPECT_EQ(seen[0].param("query"), "artist:\"Artist\" AND release:\"Album\" AND format:\"SACD\"");
    EXPECT_EQ(seen[0].param("limit"), "5");
}

TEST_F(MusicBrainz, A503IsRetriedOnceAfterItsRetryAfter) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    server.on("GET", "/ws/2/release/", [calls](const httplib::Request&, httplib::Response& res) {
        if ((*calls)++ == 0) {
            res.status = 503;
            // A fraction of a second, and below the fixture's 0.3 s cap, so the wait is obeyed in
            // full; the check for 0.19 s leaves a little room for timer rounding.
            res.set_header("Retry-After", "0.2");
            return;
        }
        res.set_content(R"({"id": "ok"})", "application/json");
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(lookup::mb_release("r").value["id"], "ok");
    EXPECT_GE(seconds_since(t0), 0.19);
    EXPECT_EQ(*calls, 2);
}

TEST_F(MusicBrainz, ASecond503FailsAndLongRetryAftersAreCapped) {
    server.on("GET", "/ws/2/release/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        // An hour, cut to the 0.3 s cap; without the cap the test would hang here instead of
        // ending within its 2 s.
        res.set_header("Retry-After", "3600");
    });
    const auto t0 = Clock::now();
    EXPECT_EQ(lookup::mb_release("r").note(), "MusicBrainz respondió con el estado 503");
    EXPECT_LT(seconds_since(t0), 2.0);  // the cap of this fixture is 0.3 s
    // The first try and a single retry: a second 503 is final.
    EXPECT_EQ(server.count(), 2u);
}

TEST(MusicBrainzPacing, RequestsFromSeveralThreadsAreOneSecondApart) {
    // The real one-second spacing is under test, so the defaults are set explicitly rather than
    // the fixture's 20 ms.
    lookup::set_service_timing({});
    fakes::FakeServer server;
    testsupport::ScopedEnv mb("PELLORA_MUSICBRAINZ_URL", server.url());
    std::mutex m;
    std::vector<Clock::time_point> arrivals;
    server.on("GET", "/ws/2/release", [&](const httplib::Request&, httplib::Response& res) {
        // Requests may be handled on several server threads at once, and the vector is shared
        // between them.
        std::lock_guard lock(m);
        arrivals.push_back(Clock::now());
        res.set_content(R"({"releases": []})", "application/json");
    });
    {
        // Leaving this block joins the threads, so each reply has been received before arrivals is
        // read without the lock.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 3; ++i) threads.emplace_back([] { lookup::mb_lookup_barcode("1"); });
    }
    ASSERT_EQ(arrivals.size(), 3u);
    std::sort(arrivals.begin(), arrivals.end());
    // Three arrivals give two gaps; each may fall 50 ms short of the second, since arrival times
    // vary a little from sending times.
    for (size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(std::chrono::duration<double>(arrivals[i] - arrivals[i - 1]).count(), 0.95);
}

TEST(RequestPacer, SpacesSlotsEvenWhenCallersComeTogether) {
    lookup::RequestPacer pacer(100ms);
    const auto t0 = Clock::now();
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pacer.wait_turn(); });
    }
    // The first caller goes at once and the other three follow 100 ms apart, so the last leaves at
    // about 300 ms. Without shared slots the four would finish together near zero.
    EXPECT_GE(seconds_since(t0), 0.29);
}

TEST_F(MusicBrainz, CoverArtFollowsRedirectsAndNeedsABody) {
    const std::string base = server.url();
    // Two by one pixels of three channels take 6 bytes, the group's single pixel 3. The images
    // differ, so a result shows which route it came from.
    const std::string png = lookup::encode_png({2, 1, 3, {9, 9, 9, 9, 9, 9}});
    const std::string group_png = lookup::encode_png({1, 1, 3, {1, 2, 3}});
    server.on("GET", "/release/moved/front", [base](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(base + "/images/1.jpg", 307);
    });
    server.on("GET", "/images/1.jpg", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png, "image/png");
    });
    // A success status with no bytes must count as no cover, so that the search over several
    // releases moves on.
    server.on("GET", "/release/empty/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "image/jpeg");
    });
    server.on("GET", "/release-group/rg/front", [group_png](const httplib::Request&, httplib::Response& res) {
        res.set_content(group_png, "image/png");
    });
    EXPECT_EQ(lookup::cover_bytes("moved").value, png);
    const auto missing = lookup::cover_bytes("missing");
    EXPECT_TRUE(missing.value.empty());
    EXPECT_FALSE(missing.failed()) << "a 404 only means no cover";
    EXPECT_TRUE(lookup::cover_bytes("empty").value.empty());
    EXPECT_EQ(lookup::cover_bytes_group("rg").value, group_png);
    // Clears the recorded requests but leaves the routes in place, so the count below covers only
    // the next call.
    server.clear();
    // The ids are tried in order until one gives bytes: "missing" and "empty" give none, "moved"
    // does, and "never" is not requested, hence three requests.
    EXPECT_EQ(lookup::cover_bytes_any({"missing", "empty", "moved", "never"}).value, png);
    const auto seen = server.requests_to("/release/");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, "/release/missing/front");
    EXPECT_EQ(seen[2].path, "/release/moved/front");
    EXPECT_TRUE(lookup::cover_bytes_any({}).value.empty());
}

TEST(Titles, MatchRules) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // A short addition such as "2" still matches while "(Remastered)" does not. The Japanese
    // titles lose their every character in normalising, and two empty titles are no match even
    // when the originals are equal.
    for (const auto& c : std::vector<Case>{{"Blue Hours (Remastered)", "Blue Hours", false},
                                           {"Blue Hours 2", "Blue Hours", true},
                                           {"Blue Hours", "blue hours!", true},
                                           {"BlueHours", "Blue  Hours", true},
                                           {"ブルー", "ブルー", false},
                                           {"", "", false},
                                           {"Café", "caf", true}}) {
        EXPECT_EQ(lookup::_titles_match(c.a, c.b), c.match) << c.a << " / " << c.b;
        // The rule must be symmetric, so each pair is also tried the other way round.
        EXPECT_EQ(lookup::_titles_match(c.b, c.a), c.match) << c.b << " / " << c.a;
    }
    // Both accented letters are dropped rather than reduced to e, leaving "t"; the colon and
    // hyphen vanish without leaving a space, the outer blanks are trimmed and the inner one stays.
    EXPECT_EQ(lookup::_normalize_title("  Été: Blue-Hours!  "), "t bluehours");
}

}  // namespace
