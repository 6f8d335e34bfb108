// pellora-scan as a user meets it: the exit statuses, the summary line, JSON
// Lines on standard output only, the listing from the index, reviews, and
// the awkward things a real library holds (link loops, a FIFO named .flac,
// names with line breaks, quotes and bytes that are not UTF-8, a damaged
// file, files that vanish or are replaced while the scan runs).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "collection/collection.h"
#include "collection/index/index_store.h"
#include "tests/collection/library_fixture.h"
#include "tests/collection/scan_runner.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ScanCli : public libraryfixture::LibraryTest {
protected:
    std::string index() const { return (dir / "index.sqlite").string(); }
    common::process::Result scan(std::vector<std::string> args) {
        args.insert(args.begin(), {"--offline", "--index", index()});
        return scanrunner::run(args);
    }
    static std::vector<json> json_lines(const std::string& out) {
        std::vector<json> lines;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) lines.push_back(json::parse(line));  // throws on anything else
        return lines;
    }

};

TEST_F(ScanCli, ExitStatusesAndTheSummary) {
    auto r = scanrunner::run({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("--refresh-online"), std::string::npos);
    EXPECT_EQ(scanrunner::run({"--version"}).exit_code, 0);
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"--bogus", "x"}, {"--jobs", "0", "x"}, {"--list", "--only", "loud"}, {"--note", "n", "x"}}) {
        r = scanrunner::run(bad);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_FALSE(r.err.empty());
    }

    // A clean album: 0. Flagged albums: 1, worst first, and the summary.
    r = scan({(lib() / "Genuine").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("1 álbum, 0 sospechosos, 0 con una edición mejor conocida, 0 errores"), std::string::npos) << r.out;
    r = scan({lib().string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.out.find("4 álbumes, 3 sospechosos, 0 con una edición mejor conocida, 0 errores"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("Artista L"), r.out.find("Artista U"));  // lossy before upsampled
    EXPECT_EQ(r.out.find("Artista G"), std::string::npos);          // the clean album is not listed

    // JSON Lines: standard output carries nothing else.
    r = scan({"--json", lib().string()});
    EXPECT_EQ(r.exit_code, 1);
    const auto albums = json_lines(r.out);
    ASSERT_EQ(albums.size(), 4u);
    EXPECT_EQ(albums.back()["verdict"], "genuine");
    EXPECT_EQ(albums.front()["tracks"].size(), 2u);

    // The listing from the index, without scanning.
    r = scanrunner::run({"--index", index(), "--list", "--only", "suspicious", "--json"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(json_lines(r.out).size(), 3u);

    // Reviewed albums no longer flag: with all three reviewed, 0.
    for (const char* name : {"Upsampled", "Padded", "Lossy"}) {
        r = scanrunner::run({"--index", index(), "--review", (lib() / name).string(), "--note", "ripeado por mí del CD"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    EXPECT_EQ(scanrunner::run({"--index", index(), "--review", (lib() / "Nowhere").string()}).exit_code, 2);
    r = scan({lib().string()});
    EXPECT_EQ(r.exit_code, 0) << r.out;
    EXPECT_NE(r.out.find("4 álbumes, 0 sospechosos"), std::string::npos) << r.out;
    r = scanrunner::run({"--index", index(), "--list", "--json"});
    EXPECT_EQ(json_lines(r.out)[0]["reviewed"], true);

    // The exports.
    r = scan({"--csv", (dir / "out.csv").string(), "--html", (dir / "out.html").string(), lib().string()});
    EXPECT_NE(testsupport::read_file(dir / "out.csv").find("ripeado por mí del CD"), std::string::npos);
    EXPECT_NE(testsupport::read_file(dir / "out.html").find("Artista P"), std::string::npos);

    // A busy index: 2, and nothing touched.
    {
        collection::ScanLock held(index());
        r = scan({lib().string()});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("Otra exploración"), std::string::npos) << r.err;
        r = scanrunner::run({"--index", index(), "--review", (lib() / "Padded").string()});
        EXPECT_EQ(r.exit_code, 2);
    }
    // A damaged index: 2, with its reason.
    testsupport::write_file(dir / "damaged.sqlite", std::string(4096, 'z'));
    r = scanrunner::run({"--offline", "--index", (dir / "damaged.sqlite").string(), lib().string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("dañado"), std::string::npos) << r.err;
}

TEST_F(ScanCli, AwkwardFilesEachGetTheirMessageAndTheRestIsMeasured) {
    const fs::path odd = dir / "odd";
    const fs::path good = lib() / "Genuine" / "01.flac";
    fs::create_directories(odd / "Album");
    fs::copy_file(good, odd / "Album" / "line\nbreak.flac");
    fs::copy_file(good, odd / "Album" / "quote\"'.flac");
    fs::copy_file(good, odd / "Album" / "bad\xff\xfe.flac");
    fs::copy_file(good, odd / "Album" / "<img src=x onerror=alert(1)>.flac");
    fs::create_directory_symlink("..", odd / "Album" / "loop");       // a link loop
    fs::create_directories(odd / ".hidden");
    fs::copy_file(good, odd / ".hidden" / "secret.flac");               // hidden folders are passed over
    ASSERT_EQ(::mkfifo((odd / "Album" / "pipe.flac").c_str(), 0600), 0);  // would block a reader
    fs::create_directories(odd / "Broken");
    testsupport::write_file(odd / "Broken" / "01.flac", "fLaC this is not audio at all");

    const auto r = scan({"--json", odd.string()});
    EXPECT_EQ(r.exit_code, 2) << r.err;  // the damaged file
    EXPECT_NE(r.err.find("pipe.flac: No es un archivo normal"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Broken/01.flac"), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    const auto albums = json_lines(r.out);
    ASSERT_EQ(albums.size(), 2u);
    const json& album = albums[0]["folder"] == (odd / "Album").string() ? albums[0] : albums[1];
    const json& broken = albums[0]["folder"] == (odd / "Album").string() ? albums[1] : albums[0];
    std::set<std::string> paths;
    for (const auto& t : album["tracks"]) {
        paths.insert(t["path"].get<std::string>());
        EXPECT_TRUE(t["error"].is_null()) << t["path"];
        EXPECT_TRUE(t["dr"].is_number());
    }
    EXPECT_EQ(paths.size(), 4u);  // each once, not again through the loop
    EXPECT_TRUE(paths.count((odd / "Album" / "line\nbreak.flac").string()));
    EXPECT_TRUE(paths.count((odd / "Album" / "<img src=x onerror=alert(1)>.flac").string()));
    EXPECT_TRUE(paths.count((odd / "Album" / "bad\xef\xbf\xbd\xef\xbf\xbd.flac").string()));
    EXPECT_EQ(broken["flags"], json::array({"error"}));
    EXPECT_TRUE(broken["tracks"][0]["error"].is_string());

    // A file that could not be measured is tried again at the next scan.
    const auto again = scan({odd.string()});
    EXPECT_EQ(again.exit_code, 2);
    EXPECT_NE(again.err.find("Broken/01.flac"), std::string::npos) << again.err;
}

TEST_F(ScanCli, AnUnreadableFolderIsAnErrorRowAndTheRestGoesOn) {
    std::vector<std::string> args{"--offline", "--json", "--index", index(), lib().string()};
    if (::geteuid() == 0) {
        // Root reads every folder whatever its mode; without the two
        // capabilities that let it, it obeys the modes like anyone.
        const auto setpriv = common::process::find_in_path("setpriv");
        if (!setpriv) GTEST_SKIP() << "running as root without setpriv: no unreadable folder can be made";
        args.insert(args.begin(), {*setpriv, "--bounding-set", "-dac_override,-dac_read_search",
                                   testsupport::bin("pellora-scan").string()});
    } else {
        args.insert(args.begin(), testsupport::bin("pellora-scan").string());
    }
    fs::create_directories(lib() / "Locked");
    fs::permissions(lib() / "Locked", fs::perms::none);
    const auto r = testsupport::run(args);
    fs::permissions(lib() / "Locked", fs::perms::owner_all);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("Locked: No se puede leer la carpeta (permiso denegado)"), std::string::npos) << r.err;
    const auto albums = json_lines(r.out);
    ASSERT_EQ(albums.size(), 5u);
    EXPECT_EQ(albums.front()["folder"], (lib() / "Locked").string());
    EXPECT_EQ(albums.front()["flags"], json::array({"error"}));
    EXPECT_EQ(albums.front()["error"], "No se puede leer la carpeta (permiso denegado)");
}

TEST_F(ScanCli, FilesThatVanishOrAreReplacedDuringTheScan) {
    // One file per album; the worker measures them in order, one at a time.
    // B is long: it is still being read when A is done and B vanishes.
    const fs::path root = dir / "moving";
    for (const char* a : {"A", "B", "C"}) fs::create_directories(root / a);
    fs::copy_file(lib() / "Genuine" / "01.flac", root / "A" / "01.flac");
    fs::copy_file(lib() / "Genuine" / "01.flac", root / "C" / "01.flac");
    testsupport::Tone tone;
    tone.seconds = 60;
    ASSERT_TRUE(testsupport::synth(root / "B" / "01.flac", tone));
    collection::ScanOptions o;
    o.folders = {root.string()};
    o.index = dir / "moving.sqlite";
    o.offline = true;
    o.jobs = 1;
    o.on_album = [&](const collection::AlbumRow& a) {
        if (a.folder != (root / "A").string()) return;
        fs::remove(root / "B" / "01.flac");
        fs::copy_file(lib() / "Upsampled" / "01.flac", root / "C" / "01.flac", fs::copy_options::overwrite_existing);
    };
    const auto s = collection::scan(o);
    bool told = false;
    for (const auto& p : s.problems) told = told || (p.path == (root / "B" / "01.flac").string() && !p.error);
    EXPECT_TRUE(told);
    const auto albums = collection::IndexReader(o.index).albums({collection::AlbumFilter::all, std::nullopt, "", true});
    std::map<std::string, std::string> verdicts;
    for (const auto& a : albums) verdicts[fs::path(a.folder).filename()] = a.verdict;
    EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"A", "genuine"}, {"C", "upsampled"}}));
}

}  // namespace

// Listing and marking read the index alone: the listing program must not
// load the decoders (their libraries cost most of a start), while the
// scanning program it hands scans to does.
TEST(ScanPrograms, TheListingProgramLoadsNoDecoder) {
    auto needed = [](const std::string& program) {
        const auto r = testsupport::run({"readelf", "-d", testsupport::bin(program).string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    };
    const std::string lister = needed("pellora-scan");
    for (const char* library : {"libavcodec", "libavformat", "libavfilter", "libchromaprint", "libcurl"})
        EXPECT_EQ(lister.find(library), std::string::npos) << library << " in\n" << lister;
    EXPECT_NE(lister.find("libsqlite3"), std::string::npos) << lister;
    EXPECT_NE(needed("pellora-scan-engine").find("libavcodec"), std::string::npos);
}
