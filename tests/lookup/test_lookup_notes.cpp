// What a lookup could not do is in its notes, one Spanish line per step,
// naming the service or the file and why; the record comes back all the same.
#include <algorithm>
#include <future>
#include <thread>

#include "lookup/services/dr_database/dr_database.h"
#include "lookup/pipeline/lookup_state.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::LookupTest;
using lookupfixture::tagged_flac;
using Clock = std::chrono::steady_clock;

// Looks for a part of a note, so a test can name just the words that matter; false when there are
// no notes.
bool has_note(const lookup::LookupResult& r, const std::string& part) {
    return std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// Printed when a check fails, to show what the lookup said instead.
std::string all_notes(const lookup::LookupResult& r) {
    std::string out;
    for (const auto& n : r.notes) out += n + "\n";
    return out;
}

class Notes : public LookupTest {
protected:
    // Starts from the timing in force and shortens just two limits, so that a service which never
    // answers costs 300 ms for each request.
    void SetUp() override {
        LookupTest::SetUp();
        lookup::ServiceTiming fast = lookup::service_timing();
        fast.request_limit = std::chrono::milliseconds(300);
        fast.cover_limit = std::chrono::milliseconds(300);
        lookup::set_service_timing(fast);
    }
    // The reload comes after the save, so the pair just written is the one the next run() uses.
    static void set_discogs(const std::string& key, const std::string& secret) {
        lookup::Config cfg = lookup::load_config();
        cfg["discogs_key"] = key;
        cfg["discogs_secret"] = secret;
        lookup::save_config(cfg);
        lookup::reload_config();
    }
    // Done here and not at the end of a test, so it also happens when a failed ASSERT leaves the
    // test early.
    void TearDown() override {
        set_discogs("", "");
        LookupTest::TearDown();
    }
};

TEST_F(Notes, AnUnexpectedErrorOfAStepIsNotedWithItsMessage) {
    options.measurements.dr_database_search = [](const std::string&, const std::string&, const lookup::ServiceSession&) -> std::vector<lookup::PressingEntry> {
        // A logic_error is no network failure, so no step expects it; its message must still reach
        // the notes, and the tags and measurements must still reach the record.
        throw std::logic_error("boom");
    };
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}}));
    EXPECT_TRUE(has_note(r, "boom")) << all_notes(r);
    EXPECT_EQ(r.dr, "12");  // the rest of the record is there
    EXPECT_EQ(r.artist, "A");
    EXPECT_FALSE(r.interpretation.empty());
}

TEST_F(Notes, AFaultInsideTheIdentificationIsNotedAndTheLookupGoesOn) {
    // Takes the place of the fixture's own fingerprint, so the error comes from inside the
    // identification and not from a measurement job.
    options.fingerprint = [](const std::string&) -> lookup::Fingerprint { throw std::logic_error("fingerprint bug"); };
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "T"}}));
    EXPECT_TRUE(has_note(r, "fingerprint bug")) << all_notes(r);
    EXPECT_EQ(r.dr, "12");
}

struct ServiceCase {
    std::string name;
    std::string mb_url;     // MusicBrainz and the Cover Art Archive
    std::string expected;   // part of a note
};

// One service takes connections but never answers, and the other refuses them; the note must tell
// the two apart.
TEST_F(Notes, ServicesThatTimeOutOrRefuseSaySo) {
    const fakes::SilentListener silent;
    const std::vector<ServiceCase> cases{
        {"silent", silent.url(), "MusicBrainz no responde (tiempo agotado)"},
        {"refusing", fakes::refusing_url(), "MusicBrainz no responde (conexión rechazada)"},
    };
    for (const auto& c : cases) {
        // Both services get the same failing address, and both variables are restored at the end
        // of each round.
        testsupport::ScopedEnv mb("PELLORA_MUSICBRAINZ_URL", c.mb_url);
        testsupport::ScopedEnv caa("PELLORA_COVERART_URL", c.mb_url);
        const auto r = run(tagged_flac(dir / c.name / "01.flac", {{"MUSICBRAINZ_ALBUMID", "rel"}}));
        EXPECT_TRUE(has_note(r, c.expected)) << c.name << "\n" << all_notes(r);
        // One line for the service, however many requests failed alike.
        EXPECT_EQ(std::count(r.notes.begin(), r.notes.end(), c.expected), 1) << all_notes(r);
        EXPECT_EQ(r.dr, "12");
    }
}

TEST_F(Notes, ErrorStatusesAndUnreadableRepliesSaySo) {
    server.json("GET", "/ws/2/release/rel", "{\"error\": \"busy\"}", 503);
    server.json("POST", "/v2/lookup", "<html>not json</html>");
    // This answers for the cover of rg-1, the group found by the search registered below; the
    // Cover Art Archive needs such a candidate to be asked at all.
    server.on("GET", "/release-group/", [](const httplib::Request&, httplib::Response& res) {
        res.status = 502;
        res.set_content("bad gateway", "text/plain");
    });
    server.json("GET", "/ws/2/release-group", R"({"release-groups": [
        {"id": "rg-1", "title": "B", "score": 100, "primary-type": "Album"}]})");
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"MUSICBRAINZ_ALBUMID", "rel"}, {"ARTIST", "A"}, {"ALBUM", "B"}}));
    EXPECT_TRUE(has_note(r, "MusicBrainz respondió con el estado 503")) << all_notes(r);
    EXPECT_TRUE(has_note(r, "AcoustID dio una respuesta ilegible")) << all_notes(r);
    EXPECT_TRUE(has_note(r, "Cover Art Archive respondió con el estado 502")) << all_notes(r);
}

TEST_F(Notes, NoAcoustIdKeyIsSaid) {
    set_key("");
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "T"}}));
    EXPECT_TRUE(has_note(r, "Sin clave de AcoustID: identificación por huella omitida")) << all_notes(r);
    // No fingerprint is even computed, as nobody would be asked about it.
    EXPECT_EQ(fingerprints, 0);
}

TEST_F(Notes, AnAcoustIdKeyThatIsNoKeyIsSaid) {
    // The spaces and the newline make this no possible key. It is turned down before any use, and
    // the note names config.json so the user knows where to correct it.
    set_key("not a key\n");
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "T"}}));
    EXPECT_TRUE(has_note(r, "La clave de AcoustID de config.json no es válida: identificación por huella omitida"))
        << all_notes(r);
    EXPECT_EQ(fingerprints, 0);
    // Leaves no malformed key behind in the config.
    set_key("");
}

// Discogs without credentials is not expected to answer: no note. With
// them, a Discogs that fails is said.
TEST_F(Notes, DiscogsFailuresAreSaidWhenTheUserExpectsDiscogs) {
    server.on("GET", "/database/search", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("{}", "application/json");
    });
    // The catalogue number, artist and album give Discogs something to be asked about, so a silent
    // first run is not for want of a search.
    const auto path = tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}, {"CATALOGNUMBER", "X-1"}});
    const auto without = run(path);
    EXPECT_FALSE(has_note(without, "Discogs")) << all_notes(without);
    set_discogs("k", "s");
    // Without this the second run could be answered from what the first one left in the cache.
    lookup::clear_discogs_cache();
    const auto with = run(path);
    EXPECT_TRUE(has_note(with, "Discogs respondió con el estado 500")) << all_notes(with);
}

// The default DR database jobs: a site that refuses, a detail page that fails.
TEST_F(Notes, TheDrDatabaseSaysWhySearchAndEnrichmentFailed) {
    // The timeout holds beyond this test, hence the ten seconds set again at its end.
    lookup::set_dr_database_timeout(std::chrono::seconds(2));
    options.measurements.dr_database_search = lookup::default_measurement_jobs().dr_database_search;
    options.measurements.dr_database_enrich = lookup::default_measurement_jobs().dr_database_enrich;
    const auto path = tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "Blue Hours"}});
    {
        // Lives only in this block, so the refusing address is gone before the working site's
        // address is set.
        testsupport::ScopedEnv down("PELLORA_DR_DATABASE_URL", fakes::refusing_url());
        const auto r = run(path);
        EXPECT_TRUE(has_note(r, "La base de datos de DR no responde (conexión rechazada)")) << all_notes(r);
    }
    fakes::FakeServer site_server;
    fakes::FakeDrDatabase site(site_server);
    site.search("Blue Hours", {fakes::DrRow("Blue Hours", "/album/view/1"), fakes::DrRow("Blue Hours", "/album/view/2", "2005")});
    site.detail("/album/view/1", {{"Label", "Blue Note"}});
    site.detail_page("/album/view/2", {"<html>error</html>", "text/html", 500});
    testsupport::ScopedEnv up("PELLORA_DR_DATABASE_URL", site_server.url());
    const auto r = run(path);
    // An edition whose detail page fails keeps its row and lacks only the details, so both stay
    // and the note counts 1 of 2.
    ASSERT_EQ(r.dr_comparisons.size(), 2u) << all_notes(r);
    EXPECT_TRUE(has_note(r, "Sin detalles de 1 de 2 ediciones de la base de datos de DR: "
                            "La base de datos de DR respondió con el estado 500"))
        << all_notes(r);
    lookup::set_dr_database_timeout(std::chrono::seconds(10));
}

// A path that is no readable file, or a file no decoder reads: a file
// error, among the notes too, and no made-up stream facts.
TEST_F(Notes, FilesThatCannotBeReadGiveAFileError) {
    // The real file pass is needed, as the fixture's gives ready measurements that do not depend
    // on what the file holds.
    options.measurements.file_pass = lookup::default_measurement_jobs().file_pass;
    const auto text = dir / "text.flac";
    testsupport::write_file(text, "this is not audio at all\n");
    // A folder with an audio file's name: it exists, so a check for existence alone would let it
    // through.
    std::filesystem::create_directories(dir / "folder.flac");
    struct Case {
        std::filesystem::path path;
        std::string error;  // its beginning
    };
    for (const auto& c : std::vector<Case>{{dir / "missing.flac", "El archivo no existe"},
                                           {dir / "folder.flac", "No es un archivo de audio (es una carpeta)"},
                                           {text, "El archivo no se puede decodificar"}}) {
        const auto r = run(c.path);
        ASSERT_TRUE(r.file_error) << c.path;
        // rfind from position 0 finds only a match at the very start, so this checks how the error
        // begins; what follows may vary.
        EXPECT_EQ(r.file_error->rfind(c.error, 0), 0u) << *r.file_error;
        EXPECT_TRUE(has_note(r, *r.file_error));
        EXPECT_FALSE(r.codec) << c.path;
        EXPECT_FALSE(r.sample_rate) << c.path;
        EXPECT_FALSE(r.channels) << c.path;
        // With nothing decoded the dynamic range is the text NA, not an empty field or a number.
        EXPECT_EQ(r.dr, "NA");
    }
    // A readable file after the failures: the error belongs to a single lookup and is not carried
    // into the next.
    const auto good = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "T"}}));
    EXPECT_FALSE(good.file_error);
}

// No AcoustID key: nothing would ask AcoustID, so the fingerprint is never
// waited for, even when it would take long.
TEST_F(Notes, WithoutAnAcoustIdKeyTheFingerprintIsNotWaitedFor) {
    set_key("");
    // With no function of its own to call, the lookup has to take the fingerprint from the file
    // pass below.
    options.fingerprint = nullptr;  // the pass's fingerprint, which here never comes in time
    std::promise<lookup::Fingerprint> late;
    auto late_future = late.get_future().share();
    options.measurements.file_pass = [&](const std::string& path, std::stop_token) {
        // Everything in the pass is ready at once except the fingerprint, whose future is swapped
        // for one that is still open.
        lookup::FilePass pass = lookup::ready_file_pass(lookup::audio_info(path), {"FP", 100}, measured);
        pass.fingerprint = late_future;
        return pass;
    };
    // 200 steps of 50 ms make 10 seconds. At the end of the test the thread is told to stop and
    // joined, so a quick lookup does not wait that long; being declared after the promise, it ends
    // before the promise is destroyed.
    std::jthread releaser([&](std::stop_token stop) {
        for (int i = 0; i < 200 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        late.set_value({"FP", 100});  // lets a lookup that waits end after 10 s
    });
    const auto t0 = Clock::now();
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "T"}}));
    // Five seconds lies well between a lookup that does not wait and one held until the release at
    // ten, so a slow machine does not blur the two.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 5.0);
    EXPECT_TRUE(has_note(r, "Sin clave de AcoustID")) << all_notes(r);
    EXPECT_EQ(server.count("/v2/lookup"), 0u);
}

}  // namespace
