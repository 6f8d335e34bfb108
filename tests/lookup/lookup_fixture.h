// Shared set-up of the orchestrator tests: fake MusicBrainz, AcoustID, Cover
// Art Archive and Discogs on one local server (Discogs starts with an empty
// response cache and its waits recorded instead of slept), short service waits, stand-ins for
// the fingerprint and the measurements, and tagged fixture files.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "lookup/services/discogs/discogs_client.h"
#include "lookup/measuring/images.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace lookupfixture {

namespace fs = std::filesystem;
using nlohmann::json;

// A FLAC of half a second with the given Vorbis comments.
inline fs::path tagged_flac(const fs::path& path, const std::map<std::string, std::string>& tags) {
    // ffmpeg runs once per test program; each fixture is a copy.
    static const testsupport::TempDir cache;
    static const fs::path plain = [] {
        const fs::path p = cache / "stereo-44100-16bit-sine-half-second.flac";
        testsupport::Tone tone;
        tone.seconds = 0.5;
        if (!testsupport::synth(p, tone)) throw std::runtime_error("ffmpeg could not make " + p.string());
        return p;
    }();
    fs::create_directories(path.parent_path());
    fs::copy_file(plain, path, fs::copy_options::overwrite_existing);
    std::vector<std::string> argv{"metaflac"};
    for (const auto& [k, v] : tags) argv.push_back("--set-tag=" + k + "=" + v);
    if (!tags.empty()) {
        argv.push_back(path.string());
        if (!testsupport::run(argv).ok()) throw std::runtime_error("metaflac failed");
    }
    return path;
}

// A FLAC of `seconds` made at test time (not a copy), tagged with title
// "Song", artist "Artist" and album "Album": long enough for the lookup's
// own decoding pass to take its time.
inline fs::path long_tagged_flac(const fs::path& path, double seconds) {
    fs::create_directories(path.parent_path());
    testsupport::Tone tone;
    tone.seconds = seconds;
    if (!testsupport::synth(path, tone)) throw std::runtime_error("ffmpeg could not make " + path.string());
    if (!testsupport::run({"metaflac", "--set-tag=TITLE=Song", "--set-tag=ARTIST=Artist", "--set-tag=ALBUM=Album",
                           path.string()})
             .ok())
        throw std::runtime_error("metaflac failed");
    return path;
}

// A one-pixel PNG, told apart by its red: covers must decode as pictures.
inline std::string picture(std::uint8_t red) { return lookup::encode_png({1, 1, 3, {red, 0, 0}}); }

// A whole ID3v2.4 tag of UTF-8 text frames (e.g. {"TPE1", "Artist"}).
inline std::string id3_tag(const std::vector<std::pair<std::string, std::string>>& frames) {
    auto syncsafe = [](size_t n) {
        std::string s(4, '\0');
        for (int i = 3; i >= 0; --i) {
            s[static_cast<size_t>(i)] = static_cast<char>(n & 0x7F);
            n >>= 7;
        }
        return s;
    };
    std::string body;
    for (const auto& [id, text] : frames) {
        const std::string payload = std::string(1, '\x03') + text;
        body += id + syncsafe(payload.size()) + std::string(2, '\0') + payload;
    }
    return std::string("ID3\x04\x00\x00", 6) + syncsafe(body.size()) + body;
}

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        lookup::set_service_timing(fakes::quick_timing(std::chrono::milliseconds(5), std::chrono::milliseconds(50)));
        set_key("test-key");
        lookup::clear_discogs_cache();
        lookup::set_discogs_wait([this](std::chrono::milliseconds wait) { discogs_waits.push_back(wait); });

        options.fingerprint = [this](const std::string&) {
            ++fingerprints;
            if (fingerprint_fails) throw std::runtime_error("fpcalc error: test");
            return lookup::Fingerprint{"FP", 100};
        };
        measured.dr = "12";
        measured.loudness = lookup::LoudnessInfo{-0.3, -14.2, -9.1, 0.2, 6.5, std::nullopt};
        measured.waveform = "wave";
        measured.spectrogram = "spectrogram";
        // The file's real stream facts; the pass's figures are `measured`.
        options.measurements.file_pass = [this](const std::string& path, std::stop_token) {
            return lookup::ready_file_pass(lookup::audio_info(path), {"FP", 100}, measured);
        };
        options.measurements.dr_database_search = [this](const std::string& artist, const std::string& album, const lookup::ServiceSession&) {
            searched = artist + " / " + album;
            return std::vector<lookup::PressingEntry>{};
        };
    }
    void TearDown() override {
        lookup::set_service_timing({});
        lookup::set_discogs_wait({});
        set_key("");
    }

    static void set_key(const std::string& key) {
        lookup::Config cfg = lookup::load_config();
        cfg["acoustid_key"] = key;
        lookup::save_config(cfg);
        lookup::reload_config();
    }

    // Answers release searches by the kind of query: barcode, catno,
    // release-group browse and SACD search, each with its own reply.
    void serve_release_searches(std::map<std::string, std::string> by_kind) {
        server.on("GET", "/ws/2/release", [by_kind](const httplib::Request& req, httplib::Response& res) {
            std::string kind;
            const std::string q = req.get_param_value("query");
            if (req.has_param("release-group")) kind = "group";
            else if (q.rfind("barcode:", 0) == 0) kind = "barcode";
            else if (q.rfind("catno:", 0) == 0) kind = "catno";
            else if (q.find("format:\"SACD\"") != std::string::npos) kind = "sacd";
            const auto it = by_kind.find(kind);
            res.set_content(it == by_kind.end() ? R"({"releases": []})" : it->second, "application/json");
        });
    }

    lookup::LookupResult run(const fs::path& path) { return lookup::lookup(path.string(), options); }

    testsupport::TempDir dir;
    fakes::FakeServer server;
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", server.url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", server.url()};
    testsupport::ScopedEnv acoustid{"PELLORA_ACOUSTID_URL", server.url()};
    testsupport::ScopedEnv discogs_url{"PELLORA_DISCOGS_URL", server.url()};
    fakes::FakeDiscogs discogs{server};
    std::vector<std::chrono::milliseconds> discogs_waits;
    lookup::LookupOptions options;
    lookup::FileMeasurements measured;
    std::atomic<int> fingerprints{0};
    bool fingerprint_fails = false;
    std::string searched;
};

}  // namespace lookupfixture
