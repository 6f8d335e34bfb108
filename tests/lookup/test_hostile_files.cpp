// Files that are not what their names say, or damaged on purpose: FIFOs and
// folders named like tracks, files cut short at many offsets, FLAC blocks
// and ID3 sizes that claim more than the file holds, names with line breaks
// or a leading "-". Each gives an empty answer or a clear note at once and
// never crashes or hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "lookup/file/dsd_id3.h"
#include "lookup/file/tags.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
std::string be24(std::uint32_t v) { return be32(v).substr(1); }
std::string le64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string be64(std::uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[static_cast<size_t>(7 - i)] = static_cast<char>(v >> (8 * i));
    return s;
}

class HostileFiles : public lookupfixture::LookupTest {
protected:
    // read_tags, read_embedded_cover and read_dsd_id3 on `path`: each quick.
    void read_quickly(const fs::path& path) {
        const auto t0 = Clock::now();
        (void)lookup::read_tags(path.string());
        (void)lookup::read_embedded_cover(path.string());
        (void)lookup::read_dsd_id3(path.string());
        EXPECT_LT(seconds_since(t0), 2.0) << path;
    }
};

TEST_F(HostileFiles, FifosAndFoldersAreNoAudioFiles) {
    ASSERT_EQ(::mkfifo((dir / "fifo.flac").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.dsf").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.flac");
    fs::create_symlink(dir / "fifo.flac", dir / "link.flac");
    for (const char* name : {"fifo.flac", "fifo.dsf", "folder.flac", "link.flac"}) {
        const fs::path p = dir / name;
        read_quickly(p);
        EXPECT_FALSE(lookup::read_tags(p.string()).title.has_value());
        const auto t0 = Clock::now();
        const auto r = run(p);
        EXPECT_LT(seconds_since(t0), 2.0) << name;
        EXPECT_EQ(r.path, p.string());
        ASSERT_EQ(r.notes.size(), 1u) << name;
        EXPECT_EQ(r.notes[0].rfind("No es un archivo de audio", 0), 0u) << r.notes[0];
        EXPECT_EQ(fingerprints, 0) << name;
        EXPECT_EQ(server.count(), 0u) << name;
    }
    // The command line says so and ends.
    common::process::Options o;
    o.timeout = std::chrono::seconds(20);
    const auto cli = common::process::run({testsupport::bin("lookup").string(), (dir / "fifo.flac").string()}, o);
    EXPECT_FALSE(cli.timed_out);
    EXPECT_NE(cli.err.find("No es un archivo de audio"), std::string::npos) << cli.err;
}

TEST_F(HostileFiles, TruncatedFilesGiveWhatWasReadSoFar) {
    const fs::path flac = lookupfixture::tagged_flac(dir / "whole.flac", {{"TITLE", "Song"}, {"ALBUM", "Album"}});
    testsupport::write_file(dir / "cover.png", lookupfixture::picture(9));
    ASSERT_TRUE(testsupport::run({"metaflac", "--import-picture-from=3||||" + (dir / "cover.png").string(),
                                  flac.string()})
                    .ok());
    ASSERT_TRUE(testsupport::write_dsf(dir / "whole.dsf", 0.02, 2, 2822400,
                                       lookupfixture::id3_tag({{"TIT2", "Song"}, {"TALB", "Album"}})));
    ASSERT_TRUE(testsupport::write_dff(dir / "whole.dff", 0.02, 2, 2822400,
                                       lookupfixture::id3_tag({{"TIT2", "Song"}, {"TALB", "Album"}})));
    for (const char* name : {"whole.flac", "whole.dsf", "whole.dff"}) {
        const std::string bytes = testsupport::read_file(dir / name);
        std::vector<size_t> cuts{0, 1, 3, 4, 5, 8, 11, 12, 16, 27, 28, 42, 60, 100, 300};
        for (size_t step = 1; step < 16; ++step) cuts.push_back(bytes.size() * step / 16);
        cuts.push_back(bytes.size() - 1);
        for (size_t cut : cuts) {
            if (cut > bytes.size()) continue;
            const fs::path p = dir / ("cut-" + std::to_string(cut) + "-" + name);
            testsupport::write_file(p, std::string_view(bytes).substr(0, cut));
            read_quickly(p);
            fs::remove(p);
        }
    }
}

TEST_F(HostileFiles, SizesThatClaimMoreThanTheFileHolds) {
    const fs::path flac = lookupfixture::tagged_flac(dir / "base.flac", {});
    const std::string bytes = testsupport::read_file(flac);
    const std::string streaminfo = bytes.substr(4, 4 + 34);  // block header and body
    std::string first = streaminfo;
    first[0] = static_cast<char>(first[0] & 0x7F);  // not the last block
    struct Case {
        const char* name;
        std::string block;  // one metadata block (marked last) after STREAMINFO
    };
    const std::vector<Case> cases{
        // PICTURE whose block says 16 MiB and whose data length says 4 GiB
        {"picture.flac", std::string("\x86", 1) + be24(0xFFFFFF) + be32(3) + be32(9) + "image/png" + be32(0) +
                             be32(1) + be32(1) + be32(24) + be32(0) + be32(0xFFFFFFF0) + "x"},
        // PICTURE whose MIME type length says 4 GiB
        {"mime.flac", std::string("\x86", 1) + be24(40) + be32(3) + be32(0xFFFFFFFF) + std::string(32, 'a')},
        // VORBIS_COMMENT with four billion comments of four billion bytes
        {"comments.flac", std::string("\x84", 1) + be24(0xFFFFFF) + std::string("\x04\0\0\0vend", 8) +
                              std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) + "TITLE=x"},
    };
    for (const auto& c : cases) {
        const fs::path p = dir / c.name;
        testsupport::write_file(p, "fLaC" + first + c.block + bytes.substr(4 + 4 + 34));
        read_quickly(p);
    }

    const std::string id3 = lookupfixture::id3_tag({{"TIT2", "Song"}});
    std::string huge_id3 = id3;
    huge_id3.replace(6, 4, std::string("\x7F\x7F\x7F\x7F", 4));  // 256 MiB, synchsafe
    // DSF: a header whose tag pointer lies past the end, and one whose tag
    // size does.
    const std::string dsf_head_far = "DSD " + le64(28) + le64(1000) + le64(1ull << 40);
    testsupport::write_file(dir / "far.dsf", dsf_head_far + std::string(100, '\0'));
    const std::string dsf_head = "DSD " + le64(28) + le64(28 + huge_id3.size()) + le64(28);
    testsupport::write_file(dir / "big.dsf", dsf_head + huge_id3);
    // DFF: an "ID3 " chunk whose size runs past the file, then one whose tag does.
    const std::string dff_far = "FRM8" + be64(4 + 12 + id3.size()) + "DSD " + "ID3 " + be64(1ull << 62) + id3;
    testsupport::write_file(dir / "far.dff", dff_far);
    const std::string dff_big = "FRM8" + be64(4 + 12 + huge_id3.size()) + "DSD " + "ID3 " +
                                be64(huge_id3.size()) + huge_id3;
    testsupport::write_file(dir / "big.dff", dff_big);
    for (const char* name : {"far.dsf", "big.dsf", "far.dff", "big.dff"}) {
        read_quickly(dir / name);
        EXPECT_FALSE(lookup::read_dsd_id3((dir / name).string())) << name;
    }
}

TEST_F(HostileFiles, NamesWithLineBreaksAndLeadingDashes) {
    // AcoustID answers, without a match: no service leaves a note either.
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": []})");
    for (const char* name : {"-h.flac", "--json.flac", "line\nbreak.flac", "-f\n-d.flac", "http:x.flac"}) {
        const fs::path p = lookupfixture::tagged_flac(dir / "F" / name, {{"TITLE", "Named"}});
        EXPECT_EQ(lookup::read_tags(p.string()).title, "Named") << name;
        const auto r = run(p);
        EXPECT_EQ(r.title, "Named") << name;
        EXPECT_EQ(r.sample_rate.has_value(), true) << name;  // ffprobe read it as a file
        EXPECT_TRUE(r.notes.empty()) << name;
    }
}

}  // namespace
