// An album's figures from its tracks as the index holds them: the loudness
// gated over every block of the album (not a mean of the tracks' figures),
// with the mean kept for tracks measured before their blocks were stored;
// the evidence lines quote the tracks' own findings.
#include <gtest/gtest.h>

#include "collection/verdict/album_verdict.h"
#include "lookup/measuring/loudness_blocks.h"

namespace {

using namespace collection;

// A track of `seconds` whose 400 ms blocks (75 % overlap) all read `lufs`
// (the middle of a 0.1 LU bin, so that the summary holds it exactly).
TrackRow steady_track(double lufs, double seconds, bool with_blocks = true) {
    TrackRow t;
    t.lufs = lufs;
    t.duration = seconds;
    if (with_blocks) {
        lookup::LoudnessBlocks blocks;
        for (int i = 0; i < static_cast<int>(seconds * 10) - 3; ++i) blocks.add_block(lufs);
        t.loudness_blocks = blocks.serialise();
    }
    return t;
}

TEST(AlbumLoudness, GatedOverTheWholeAlbumFromTheStoredBlocks) {
    TrackRow failed;
    failed.error = "no se pudo leer";
    TrackRow silent;  // silence has no loudness and no block above the gate
    silent.duration = 40;
    silent.loudness_blocks = lookup::LoudnessBlocks().serialise();
    TrackRow damaged = steady_track(-30.05, 40, false);
    damaged.loudness_blocks = std::string("\xff\x01", 2);

    struct Case {
        const char* name;
        std::vector<TrackRow> tracks;
        std::optional<double> lufs;
    };
    const std::vector<Case> cases{
        {"one track: its own figure", {steady_track(-14.35, 60)}, -14.35},
        // The quiet track's blocks lie more than 10 LU under the album's
        // mean: the relative gate leaves them out, as album gain tools do.
        // The energy mean of the two figures would say -13.0.
        {"a quiet track under the album's gate", {steady_track(-10.05, 40), steady_track(-30.05, 40)}, -10.05},
        {"close tracks: their energy mean", {steady_track(-10.05, 40), steady_track(-13.05, 40)}, -11.3},
        {"failed and silent tracks add nothing", {steady_track(-12.05, 40), failed, silent}, -12.05},
        {"only silence", {silent}, std::nullopt},
        {"no track", {}, std::nullopt},
        // A track measured before the blocks were kept (or whose blocks do
        // not parse): the duration-weighted energy mean of the figures.
        {"a track without blocks", {steady_track(-10.05, 40), steady_track(-30.05, 40, false)}, -13.0},
        {"blocks that do not parse", {steady_track(-10.05, 40), damaged}, -13.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = album_lufs(c.tracks);
        ASSERT_EQ(got.has_value(), c.lufs.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.lufs, 0.051);  // rounded to a tenth
        }
    }
}

TEST(AlbumEvidence, QuotesTheTracksOwnFindings) {
    AlbumRow a;
    for (int i = 0; i < 3; ++i) {
        TrackRow t = steady_track(-14, 30);
        t.provenance = lookup::Provenance{};
        t.provenance->verdict = i < 2 ? "upsampled" : "genuine";
        if (i < 2)
            t.provenance->evidence = {{"nyquist_step", 38, 12, "escalón de 38 dB en 22.05 kHz"},
                                      {"source_rate", 44100, 0, "origen probable a 44.1 kHz"}};
        a.tracks.push_back(t);
    }
    TrackRow mp3 = steady_track(-14, 30);
    mp3.lossy = true;
    mp3.codec = "mp3";
    a.tracks.push_back(mp3);
    judge_album(a);
    EXPECT_EQ(a.verdict, "lossy");
    ASSERT_EQ(a.evidence.size(), 2u);
    EXPECT_EQ(a.evidence[0], "1 de 4 pistas: posible origen con pérdida · formato con pérdida (mp3)");
    EXPECT_EQ(a.evidence[1],
              "2 de 4 pistas: posible upsampling · escalón de 38 dB en 22.05 kHz; origen probable a 44.1 kHz");
}

}  // namespace
