// Runs threads: the lookup's measurement pass and its DR database search.
//
// The record around the identification: album and year clean-up, points,
// alternatives, the measurement pool, bad input and the JSON form.
#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "lookup/pipeline/lookup_state.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::LookupTest;
using lookupfixture::tagged_flac;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The recording fingerprint fails here by default, so confidence, album and year come from the
// file alone. A test that wants an AcoustID match sets fingerprint_fails back to false before it
// calls run().
class Record : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        fingerprint_fails = true;  // no identification unless a test serves one
    }
};

// Folder and tags in, album and year out. An empty year_tag stands for a file with no DATE tag,
// and std::nullopt expects the field to be absent from the record.
struct AlbumYearCase {
    std::string folder;
    std::string album_tag;
    std::string year_tag;
    std::optional<std::string> album;
    std::optional<std::string> year;
};

TEST_F(Record, AlbumAndYearCleanUp) {
    // A leading year leaves the album title when the year tag is missing or names the same year:
    // "1999-04-01" agrees with 1999, while 2005 does not, so "1999 Blue Hours" stays whole. 2101
    // is not taken for a year. The folder's [2011 Remaster] replaces a tagged 1987 but gives no
    // year when the tag is missing. A bracketed catalogue number is cut from the title, leaving no
    // album if nothing else is there; the lower-case one stays.
    const std::vector<AlbumYearCase> cases{
        {"F", "1999 Blue Hours", "", "Blue Hours", "1999"},
        {"F", "1999 Blue Hours", "1999", "Blue Hours", "1999"},
        {"F", "1999 Blue Hours", "1999-04-01", "Blue Hours", "1999"},
        {"F", "1999 Blue Hours", "2005", "1999 Blue Hours", "2005"},
        {"F", "2101 Odyssey", "", "2101 Odyssey", std::nullopt},
        {"Artist - Album (1987) [2011 Remaster]", "Album", "1987", "Album", "2011"},
        {"Artist - Album (1987) [2011 Remaster]", "Album", "", "Album", std::nullopt},
        {"Album 1975 (1979)", "Album", "1983", "Album", "1983"},
        {"F", "Blue Hours (UICY-1234/5)", "", "Blue Hours", std::nullopt},
        {"F", "[UICY-1234]", "", std::nullopt, std::nullopt},
        {"F", "Blue Hours [uicy-1234]", "", "Blue Hours [uicy-1234]", std::nullopt},
        // an ideographic space before the number is trimmed off like a blank
        {"F", "Blue Hours\u3000[UICY-1234]", "", "Blue Hours", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::map<std::string, std::string> tags{{"ALBUM", c.album_tag}};
        // DATE is left out altogether when the case has no year, since an empty tag would test
        // something else.
        if (!c.year_tag.empty()) tags["DATE"] = c.year_tag;
        // The numbered directory keeps cases with the same folder name from writing over each
        // other's 01.flac. The case's own folder stays the direct parent, because its name is part
        // of the input.
        const auto r = run(tagged_flac(dir / std::to_string(n++) / c.folder / "01.flac", tags));
        EXPECT_EQ(r.album, c.album) << c.album_tag << " in " << c.folder;
        EXPECT_EQ(r.year, c.year) << c.album_tag << " / " << c.year_tag << " in " << c.folder;
    }
}

TEST_F(Record, PointsFromTheFile) {
    struct Case {
        std::string folder;
        std::map<std::string, std::string> tags;
        int confidence;
    };
    // The sums show how points add up: a title alone gives 15, and title, artist and album
    // together give 30. Edition words in the folder name give 10 once, however many there are:
    // "[PLATINUM SHM-CD] MQA" counts the same as "xrcd24". The last row has identifiers only and
    // reaches 50 without a title.
    const std::vector<Case> cases{
        {"Plain", {}, 0},
        {"Plain", {{"TITLE", "T"}}, 15},
        {"Plain", {{"TITLE", "T"}, {"ARTIST", "A"}, {"ALBUM", "B"}}, 30},
        {"Album [PLATINUM SHM-CD] MQA", {{"TITLE", "T"}}, 15 + 10},
        {"Album xrcd24", {}, 10},
        {"Plain", {{"MUSICBRAINZ_ALBUMID", "r"}, {"MUSICBRAINZ_TRACKID", "m"}, {"BARCODE", "1"}, {"CATALOGNUMBER", "X-1"}},
         25 + 10 + 5 + 10},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto r = run(tagged_flac(dir / std::to_string(n++) / c.folder / "01.flac", c.tags));
        EXPECT_EQ(r.confidence, c.confidence) << c.folder;
    }
}

TEST_F(Record, FullyTaggedFileWithAnAcoustIdMatchSumsNinetyFive) {
    fingerprint_fails = false;
    // The tags carry no recording id, so the "rec" expected in mbid can only come from this
    // answer. The match adds the final 15 to the 80 points that tags and folder give, which makes
    // 95.
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": [{"score": 1, "recordings": [{"id": "rec"}]}]})");
    const auto r = run(tagged_flac(dir / "Album SHM-CD" / "01.flac",
                                   {{"TITLE", "T"}, {"ARTIST", "A"}, {"ALBUM", "B"}, {"MUSICBRAINZ_ALBUMID", "r"},
                                    {"CATALOGNUMBER", "X-1"}, {"BARCODE", "1"}}));
    EXPECT_EQ(r.mbid, "rec");
    EXPECT_EQ(r.confidence, 30 + 25 + 10 + 5 + 10 + 15);
}

TEST_F(Record, AlternativesAreAtMostTenAndNeverTheChosenRelease) {
    // The answer lists r0 to r13 and then r3 a second time. r0 is chosen, the others follow in the
    // order served, and the cut at ten ends the list at r10.
    json releases = json::array();
    for (int i = 0; i < 14; ++i) releases.push_back({{"id", "r" + std::to_string(i)}, {"title", "Other"}});
    releases.push_back({{"id", "r3"}});
    server.json("GET", "/ws/2/recording/rec", json{{"releases", releases}}.dump());
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"MUSICBRAINZ_TRACKID", "rec"}, {"TITLE", "T"}}));
    EXPECT_EQ(r.release_id, "r0");
    ASSERT_EQ(r.alt_release_ids.size(), 10u);
    EXPECT_EQ(r.alt_release_ids.front(), "r1");
    EXPECT_EQ(r.alt_release_ids.back(), "r10");
    // A set drops repeats, so ten members here mean that the ten alternatives are all different.
    EXPECT_EQ(std::set<std::string>(r.alt_release_ids.begin(), r.alt_release_ids.end()).size(), 10u);
}

TEST_F(Record, FolderCountryIsTheLastWord) {
    // Both files name the same release, and only their folders differ. Japan can therefore come
    // only from "(Japan)", and GB shows that the service's country stands when the folder names
    // none.
    server.json("GET", "/ws/2/release/rel", R"({"country": "GB"})");
    const auto r = run(tagged_flac(dir / "Album (Japan)" / "01.flac", {{"MUSICBRAINZ_ALBUMID", "rel"}}));
    EXPECT_EQ(r.country, "Japan");
    const auto kept = run(tagged_flac(dir / "Album" / "01.flac", {{"MUSICBRAINZ_ALBUMID", "rel"}}));
    EXPECT_EQ(kept.country, "GB");
}

// The decoding pass starts with the lookup and ends only after the
// identification has asked MusicBrainz: the two run side by side. The DR
// database search runs on a thread of its own, its enrichment on the caller's.
TEST_F(Record, TheDecodingPassRunsBesideTheIdentification) {
    const auto caller = std::this_thread::get_id();
    // Declared outside the job, so the thread outlives the call that starts it; the jthread joins
    // when the test ends.
    std::jthread pass_thread;
    options.measurements.file_pass = [&](const std::string& path, std::stop_token) {
        // The pass is handed over with the audio info ready, but with a fresh queue that holds no
        // figures yet. The lookup has to go on to the identification while they are outstanding.
        lookup::FilePass pass = lookup::ready_file_pass(lookup::audio_info(path), {"FP", 100}, {});
        pass.finished = std::make_shared<lookup::FinishedQueue>();
        // The queue's shared pointer is copied into the thread, because the local pass is gone
        // once the job returns and the figures are queued later.
        pass_thread = std::jthread([&, queue = pass.finished] {
            // The deadline turns a deadlock into a failed check. If the lookup waited for the
            // figures before asking MusicBrainz, no request would arrive, the loop would end after
            // ten seconds and dr would hold the text below instead of "9".
            const auto until = Clock::now() + std::chrono::seconds(10);
            while (server.count() == 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lookup::FileMeasurements m;
            m.dr = server.count() > 0 ? "9" : "the pass waited in vain";
            // The first four numbers are read back below as peak_dbfs, rms_db, lufs and true_peak,
            // so each has a different value to show up a swap.
            m.loudness = lookup::LoudnessInfo{-1.0, -15.0, -12.0, -0.5, 4.0, std::nullopt};
            m.waveform = "w";
            m.spectrogram = "s";
            m.spectrogram_db_range = lookup::DbRange{-100.0, -36.7};
            lookup::queue_measurements(*queue, m);
        });
        return pass;
    };
    std::thread::id search_thread;
    options.measurements.dr_database_search = [&](const std::string& artist, const std::string& album, const lookup::ServiceSession&) {
        // Written on the search's thread and read only after run() has returned. The rows have
        // passed through the enrichment by then, so the search is over.
        search_thread = std::this_thread::get_id();
        lookup::PressingEntry e;
        e.dr = "14";
        e.album = artist + "|" + album;
        // Two equal rows go out and the enrichment returns one, so a single comparison in the
        // record proves that the enriched list replaced the searched one.
        return std::vector<lookup::PressingEntry>{e, e};
    };
    options.measurements.dr_database_enrich = [&](std::vector<lookup::PressingEntry> rows, const lookup::ServiceSession&) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        rows.resize(1);
        rows[0].label = "enriched";
        return rows;
    };
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "Artist"}, {"ALBUM", "Album"}}));
    EXPECT_EQ(r.dr, "9");
    EXPECT_NE(search_thread, caller);
    EXPECT_EQ(r.peak_dbfs, -1.0);
    EXPECT_EQ(r.rms_db, -15.0);
    EXPECT_EQ(r.lufs, -12.0);
    EXPECT_EQ(r.true_peak, -0.5);
    EXPECT_EQ(r.waveform, "w");
    EXPECT_EQ(r.spectrogram, "s");
    ASSERT_TRUE(r.spectrogram_db_range);
    EXPECT_EQ(r.spectrogram_db_range->low, -100.0);
    EXPECT_EQ(r.spectrogram_db_range->high, -36.7);
    ASSERT_EQ(r.dr_comparisons.size(), 1u);
    EXPECT_EQ(r.dr_comparisons[0].album, "Artist|Album");
    EXPECT_EQ(r.dr_comparisons[0].label, "enriched");
    // The mean is taken over the one remaining row, whose dr is "14".
    EXPECT_NE(r.interpretation.find("media DR14"), std::string::npos) << r.interpretation;
}

TEST_F(Record, NoSearchWithoutArtistAndAlbum) {
    // Atomic because the lookup calls the search from a thread of its own.
    std::atomic<int> searches{0};
    options.measurements.dr_database_search = [&](const std::string&, const std::string&, const lookup::ServiceSession&) {
        ++searches;
        return std::vector<lookup::PressingEntry>{lookup::PressingEntry{}};
    };
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "Artist"}}));
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(r.dr_comparisons.empty());
}

TEST_F(Record, FailingMeasurementsLeaveEmptyValuesAndSayWhy) {
    // Clears the figures the fixture would hand out, leaving only the note. The stream facts
    // checked below must then come from the file itself, not from the measurements.
    measured = {};
    measured.notes = {"El archivo no se puede decodificar: Invalid data found when processing input"};
    options.measurements.dr_database_search = [](const std::string&, const std::string&, const lookup::ServiceSession&) {
        return std::vector<lookup::PressingEntry>{lookup::PressingEntry{}};
    };
    options.measurements.dr_database_enrich = [](std::vector<lookup::PressingEntry>,
                                                 const lookup::ServiceSession&) -> std::vector<lookup::PressingEntry> {
        // The exception must not escape the lookup. The rows found by the search stay in the
        // record, and the exception's text ends the note: "...comparaciones de DR: x".
        throw std::runtime_error("x");
    };
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "Artist"}, {"ALBUM", "Album"}}));
    EXPECT_EQ(r.dr, "NA");
    EXPECT_FALSE(r.lufs);
    EXPECT_FALSE(r.waveform);
    EXPECT_FALSE(r.spectrogram);
    EXPECT_FALSE(r.spectrogram_db_range);
    EXPECT_EQ(r.dr_comparisons.size(), 1u);  // the rows as they were
    EXPECT_EQ(r.sample_rate, lookup::SampleRate{44100LL});
    EXPECT_TRUE(r.bit_depth);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.codec, "flac");
    const auto has = [&](const std::string& line) { return std::find(r.notes.begin(), r.notes.end(), line) != r.notes.end(); };
    EXPECT_TRUE(has("El archivo no se puede decodificar: Invalid data found when processing input"));
    EXPECT_TRUE(has("No se pudieron completar las comparaciones de DR: x"));
}

TEST_F(Record, APassThatEndsWithoutItsFiguresLeavesEmptyValuesAndANote) {
    options.measurements.file_pass = [](const std::string& path, std::stop_token) {
        lookup::FilePass pass = lookup::ready_file_pass(lookup::audio_info(path), {"FP", 100}, {});
        pass.finished = std::make_shared<lookup::FinishedQueue>();
        pass.finished->close();  // ended, and not one figure came
        return pass;
    };
    // With the queue closed and empty, the lookup must stop waiting and return. A missing DR is
    // written as "NA", while a missing loudness stays unset.
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "Artist"}}));
    EXPECT_EQ(r.dr, "NA");
    EXPECT_FALSE(r.lufs);
    const auto note = std::find_if(r.notes.begin(), r.notes.end(), [](const std::string& line) {
        // rfind with position 0 matches only at the start of the line, so the reason after the
        // colon may be any text.
        return line.rfind("No se pudieron medir el DR, la sonoridad ni las imágenes: ", 0) == 0;
    });
    EXPECT_NE(note, r.notes.end());
}

// Real measurements and unreachable services: odd files give what can be had.
TEST(BadInput, OddFilesGiveARecordWithWhatCouldBeHad) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv mb("PELLORA_MUSICBRAINZ_URL", fakes::refusing_url());
    testsupport::ScopedEnv caa("PELLORA_COVERART_URL", fakes::refusing_url());
    testsupport::ScopedEnv ac("PELLORA_ACOUSTID_URL", fakes::refusing_url());
    lookup::set_service_timing(fakes::quick_timing());

    // Accents, quotes, spaces and brackets must come through unchanged: r.path is compared with
    // the exact path below.
    const auto folder = dir / "Ünïcode \"quoted\" 'folder' [UICY-1]";
    std::filesystem::create_directories(folder);
    const auto text = folder / "not audio.flac";
    testsupport::write_file(text, "this is not audio at all\n");
    const auto empty = folder / "empty.flac";
    testsupport::write_file(empty, "");
    // Written only to be cut to a third of its bytes. It has no TITLE tag, so the check for an
    // absent title holds for the truncated copy too.
    const auto whole = lookupfixture::tagged_flac(folder / "whole.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    const std::string bytes = testsupport::read_file(whole);
    const auto truncated = folder / "truncated.flac";
    testsupport::write_file(truncated, bytes.substr(0, bytes.size() / 3));
    const auto no_id3 = folder / "plain.dsf";
    ASSERT_TRUE(testsupport::write_dsf(no_id3, 0.1));
    const auto bad_id3 = folder / "damaged-id3.dsf";
    // The explicit length of 10 keeps the zero bytes; without it the string would end after four
    // characters.
    ASSERT_TRUE(testsupport::write_dsf(bad_id3, 0.1, 2, 2822400, std::string("ID3\x04\x00\x00\x7f\x7f\x7f\x7f", 10)));
    const auto missing = folder / "missing.flac";

    for (const auto& path : {text, empty, truncated, no_id3, bad_id3, missing}) {
        const auto t0 = Clock::now();
        const auto r = lookup::lookup(path.string());
        EXPECT_EQ(r.path, path.string());
        EXPECT_TRUE(r.dr == "NA" || (r.dr && !r.dr->empty())) << path;
        // What could not be decoded says so in the notes.
        if (path != no_id3 && path != bad_id3 && r.dr == "NA") {
            EXPECT_FALSE(r.notes.empty()) << path;
        }
        EXPECT_FALSE(r.title) << path;
        // A wide bound, there to catch a lookup that hangs rather than to measure speed.
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 60.0) << path;
        // dump() throws on text that is not valid UTF-8, so this also checks the path and the
        // notes.
        EXPECT_NO_THROW(lookup::to_json(r).dump()) << path;
    }
    // The quick timing would otherwise carry over to later tests in the same process.
    lookup::set_service_timing({});
}

TEST(Json, KeysAndBytes) {
    lookup::LookupResult r;
    r.path = "/x.flac";
    // The length is given because the first byte is zero. The 24 bits 00 FF 10 split into the
    // sixes 0, 15, 60 and 16, which base64 writes as "AP8Q".
    r.cover = std::string("\x00\xFF\x10", 3);
    r.sample_rate = lookup::SampleRate{std::string("DSD64")};
    r.dr = "NA";
    lookup::PressingEntry e;
    e.dr = "11";
    r.dr_comparisons.push_back(e);
    const auto j = lookup::to_json(r);
    // The order counts as well as the names, and fields without a value still have their key, with
    // null.
    const std::vector<std::string> keys{
        "path", "title", "artist", "album", "year", "release_id", "mbid", "cover", "dr", "label", "country",
        "media", "catno", "sample_rate", "bit_depth", "channels", "codec", "duration", "peak_dbfs", "rms_db", "lufs",
        "true_peak", "lra", "waveform", "spectrogram", "spectrogram_db_range", "spectrogram_full_band",
        "spectrogram_full_band_db_range", "spectrogram_full_band_rate", "alt_release_ids", "dr_comparisons", "confidence", "interpretation",
        "provenance", "notes"};
    std::vector<std::string> seen;
    for (const auto& [k, v] : j.items()) seen.push_back(k);
    EXPECT_EQ(seen, keys);
    EXPECT_EQ(j["cover"], "AP8Q");
    EXPECT_TRUE(j["title"].is_null());
    EXPECT_EQ(j["sample_rate"], "DSD64");
    // Unlike the record, a comparison row leaves out the fields it has no value for.
    EXPECT_EQ(j["dr_comparisons"][0], (nlohmann::ordered_json{{"dr", "11"}}));
    EXPECT_TRUE(j["provenance"].is_null());
    EXPECT_TRUE(j["spectrogram_db_range"].is_null());
    r.spectrogram = "s";
    r.spectrogram_db_range = lookup::DbRange{-100.0, -36.7};
    // Going through text into plain json makes the comparison independent of key order.
    EXPECT_EQ(json::parse(lookup::to_json(r)["spectrogram_db_range"].dump()), (json{{"low", -100.0}, {"high", -36.7}}));
    EXPECT_TRUE(j["spectrogram_full_band"].is_null());
    EXPECT_TRUE(j["spectrogram_full_band_rate"].is_null());
    r.spectrogram_full_band = "f";
    r.spectrogram_full_band_db_range = lookup::DbRange{-100.0, -52.3};
    r.spectrogram_full_band_rate = 96000;
    const auto full = json::parse(lookup::to_json(r).dump());
    EXPECT_EQ(full["spectrogram_full_band"], "Zg==");
    EXPECT_EQ(full["spectrogram_full_band_db_range"], (json{{"low", -100.0}, {"high", -52.3}}));
    EXPECT_EQ(full["spectrogram_full_band_rate"], 96000);
    // The padding cases: one byte over a multiple of three ends in two signs, two bytes in one,
    // and six bytes need none.
    EXPECT_EQ(lookup::base64_encode(""), "");
    EXPECT_EQ(lookup::base64_encode("f"), "Zg==");
    EXPECT_EQ(lookup::base64_encode("fo"), "Zm8=");
    EXPECT_EQ(lookup::base64_encode("foobar"), "Zm9vYmFy");
}

TEST(Json, ProvenanceObject) {
    lookup::LookupResult r;
    // Filled by position, so the order must match the struct; the expected object below names each
    // value. The empty lossy cutoff must appear as null, not vanish.
    r.provenance = lookup::Provenance{24, 16, 21448, 44100, std::nullopt, "upsampled", 92};
    r.provenance->evidence.push_back({"nyquist_step", 38.0, 20.0, "escalón de 38 dB en 22.05 kHz"});
    const auto j = json::parse(lookup::to_json(r)["provenance"].dump());
    EXPECT_EQ(j, (json{{"container_bits", 24}, {"effective_bits", 16}, {"bandwidth_hz", 21448}, {"upsampled_from_hz", 44100},
                       {"lossy_cutoff_hz", nullptr}, {"verdict", "upsampled"}, {"confidence", 92},
                       {"evidence", json::array({{{"rule", "nyquist_step"}, {"value", 38.0}, {"threshold", 20.0},
                                                  {"text", "escalón de 38 dB en 22.05 kHz"}}})},
                       {"analysis_version", lookup::kProvenanceAnalysisVersion}}));
}

}  // namespace
