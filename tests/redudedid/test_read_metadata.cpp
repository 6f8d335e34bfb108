// Runs threads: the meter's probe pool.
#include <gtest/gtest.h>

#include <filesystem>

#include "redudedid/measuring/read_metadata.h"
#include "redudedid/measuring/sha1.h"
#include "tests/support/test_support.h"

using namespace redudedid;
using testsupport::TempDir;

namespace {

// Puts the banner with tags, duration and stream line first, then the [STREAM] and [FORMAT]
// sections. The tags and format arguments must bring their own line ends, because the next line
// follows them directly; stream_tail must not, since one is added.
std::string probe_text(const std::string& tags, const std::string& stream_tail, const std::string& format) {
    return "Input #0, flac, from '/x/a.flac':\n  Metadata:\n" + tags +
           "  Duration: 00:03:00.00, start: 0.000000, bitrate: 900 kb/s\n"
           "  Stream #0:0: Audio: " + stream_tail + "\n[STREAM]\nindex=0\nduration=180.000000\nbit_rate=N/A\n"
           "[/STREAM]\n[FORMAT]\n" + format + "[/FORMAT]\n";
}

}  // namespace

TEST(MetadataParse, TagsAndFormatFields) {
    const std::string text = probe_text(
        "    ALBUM           : Kind of Blue\n"
        "    album_artist    : Someone Else\n"
        "    ARTIST          : Miles Davis   \n"
        "    title           : So What;So What\n"
        "    GENRE           : Jazz\n"
        "    track           : 3/12\n"
        "    DATE            : 1959-08-17\n"
        "    disc            : 2/2\n",
        "flac, 96000 Hz, stereo, s32 (24 bit)",
        "filename=/x/a.flac\nsize=20000000\nduration=180.000000\nbit_rate=888888\n");
    const TrackMetadata m = RetrieveMetadata::parse_probe_text("a.flac", text);
    EXPECT_EQ(m.file_name, "a.flac");
    EXPECT_EQ(m.album, "Kind of Blue");
    // The album_artist line stands before ARTIST and names someone else, so the key must match as
    // a whole; the blanks after the value are dropped.
    EXPECT_EQ(m.artist, "Miles Davis");
    EXPECT_EQ(m.title, "So What");
    EXPECT_EQ(m.genre, "Jazz");
    EXPECT_EQ(m.track_nr, 3);
    EXPECT_EQ(m.date, "1959");
    EXPECT_EQ(m.disk_nr, 2);
    EXPECT_EQ(m.size, "20000000");
    EXPECT_EQ(m.bitrate, "888888");  // the stream's N/A does not count
    EXPECT_EQ(m.duration, 180.0);
    EXPECT_EQ(m.codec, "flac");
    EXPECT_EQ(m.sampling_rate, "96000");
    EXPECT_EQ(m.channel, "stereo");
    // The 24 in brackets wins over the 32 of the sample format s32.
    EXPECT_EQ(m.bit, "24");
}

TEST(MetadataParse, StreamLineVariants) {
    struct Case { const char* tail; const char* codec; const char* rate; const char* bit; };
    // The codec is the first word, so "(mp3float)" falls away. Bits come from the number in the
    // sample format, 16 for s16 and 32 for s32; fltp has none and gives 16. The brackets and "2
    // channels" of the last case must not shift the pieces after them.
    const Case cases[] = {
        {"flac, 44100 Hz, stereo, s16", "flac", "44100", "16"},
        {"mp3 (mp3float), 44100 Hz, stereo, fltp, 320 kb/s", "mp3", "44100", "16"},
        {"dsd_lsbf_planar, 352800 Hz, stereo, fltp, 5644 kb/s", "dsd_lsbf_planar", "352800", "16"},
        {"pcm_s32le ([1][0][0][0] / 0x0001), 48000 Hz, 2 channels, s32, 3072 kb/s", "pcm_s32le", "48000", "32"},
    };
    for (const Case& c : cases) {
        const TrackMetadata m = RetrieveMetadata::parse_probe_text("f", probe_text("", c.tail, ""));
        EXPECT_EQ(m.codec, c.codec) << c.tail;
        EXPECT_EQ(m.sampling_rate, c.rate) << c.tail;
        EXPECT_EQ(m.bit, c.bit) << c.tail;
    }
    // Fewer pieces: what is there is kept, nothing is made up.
    const TrackMetadata few = RetrieveMetadata::parse_probe_text("f", probe_text("", "ape, 44100 Hz", ""));
    EXPECT_EQ(few.codec, "ape");
    // The channel layout and the sample format would be the third and fourth pieces; this line
    // ends after two.
    EXPECT_FALSE(few.channel);
    EXPECT_FALSE(few.bit);
    // Tags end at the line's end: a value never runs into the next line.
    const TrackMetadata t = RetrieveMetadata::parse_probe_text("f", "    title           :\n    x : y\n");
    EXPECT_FALSE(t.title);
}

TEST(MetadataParse, Latin1OutputIsDecoded) {
    // The lone byte E9 is not valid UTF-8, so it is read as Latin-1 and comes out as the two bytes
    // C3 A9.
    const TrackMetadata m = RetrieveMetadata::parse_probe_text("f", "    title : Caf\xe9 del Mar\n");
    EXPECT_EQ(m.title, "Caf\xc3\xa9 del Mar");
}

TEST(MetadataRepeats, RepeatedValuesShrink) {
    // Pieces are compared without regard to case or the blank after the semicolon, and the first
    // spelling stays: abc;ABC gives abc. A;A is left alone although its halves match, because they
    // are single letters.
    const std::pair<const char*, const char*> cases[] = {
        {"Title;Title", "Title"}, {"Title; Title; Title", "Title"}, {"abc;ABC", "abc"},
        {"A;A", "A;A"},          {"Plain title", "Plain title"},    {"Live; at Home", "Live; at Home"}};
    for (auto [in, out] : cases) EXPECT_EQ(RetrieveMetadata::match_repetitive_title(in), out) << in;
}

TEST(MetadataAlbum, TitleArtistAndKey) {
    RetrieveMetadata md;
    // With no tracks the key is the hash of two zero totals, duration and size, each written as
    // 0.0.
    EXPECT_EQ(md.get_album_sha1(), sha1_hex("0.00.0"));
    EXPECT_FALSE(md.get_album_title());
    // The list is not empty when no artist is known: it holds one entry without a value, so
    // element 0 can still be read.
    ASSERT_EQ(md.get_album_artist().size(), 1u);
    EXPECT_FALSE(md.get_album_artist()[0]);

    auto rec = [](const char* name, const char* album, const char* artist, const char* size, double dur,
                  const char* br) {
        TrackMetadata t;
        t.file_name = name;
        if (album) t.album = album;
        if (artist) t.artist = artist;
        t.size = size;
        t.codec = "flac";
        t.duration = dur;
        t.bitrate = br;
        return t;
    };
    RetrieveMetadata a;
    // b.flac goes in before a.flac and its bitrate has a leading zero, so the key below shows both
    // the sorting and the conversion to numbers.
    for (auto& t : {rec("b.flac", "X", "P", "200", 180.0, "0900"), rec("a.flac", "X", "Q", "100", 245.626122, "1000")}) {
        a.album_counts[*t.album]++;
        a.artist_counts[*t.artist]++;
        a.track_map[*t.file_name] = t;
    }
    a.track_map["c.flac"] = std::nullopt;  // a failed probe
    EXPECT_EQ(a.get_album_title(), "X");
    EXPECT_EQ(a.get_album_artist()[0], "Various Artists");
    // Names in code-point order; durations in their shortest form; bitrates as numbers.
    EXPECT_EQ(a.get_album_sha1(), sha1_hex("100flac245.6261221000200flac180.0900425.626122300.0"));
    EXPECT_EQ(a.get_value("a.flac", "duration"), "245.626122");
    EXPECT_FALSE(a.get_value("c.flac", "size"));
    // The answer depends on whether the name has an entry at all: the empty marker of c.flac gives
    // false, a name that was never recorded gives true.
    EXPECT_FALSE(a.track_unreadable_failure("c.flac"));
    EXPECT_TRUE(a.track_unreadable_failure("never.flac"));
    // Two tracks against one do not make X win: a second album name is enough for "Various".
    a.album_counts["Y"] = 1;
    EXPECT_EQ(a.get_album_title(), "Various");
}

TEST(MetadataProbe, RealFilesThroughTheDecoder) {
    TempDir dir;
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(dir / "b.flac", tone,
                                   {"-metadata", "title=Song;Song", "-metadata", "album=Disc", "-metadata",
                                    "artist=Band", "-metadata", "track=3/12", "-metadata", "disc=1"}));
    tone.rate = 48000;
    ASSERT_TRUE(testsupport::synth(dir / "a.flac", tone, {"-metadata", "album=Disc", "-metadata", "artist=Band"}));
    // This file has an audio extension but no audio; it must not keep the scan from reaching
    // a.flac, which comes later in the list.
    testsupport::write_file(dir / "bad.flac", "not audio");
    testsupport::write_file(dir / "cover.jpg", "not scanned");

    RetrieveMetadata md;
    md.scan_dir_metadata({(dir / "b.flac").string(), (dir / "bad.flac").string(), (dir / "cover.jpg").string(),
                          (dir / "a.flac").string()});
    EXPECT_EQ(md.get_value("b.flac", "title"), "Song");
    EXPECT_EQ(md.get_value("b.flac", "track_nr"), "3");
    EXPECT_EQ(md.get_value("b.flac", "codec"), "flac");
    EXPECT_EQ(md.get_value("a.flac", "sampling_rate"), "48000");
    EXPECT_TRUE(md.get_value("a.flac", "bit").has_value());
    EXPECT_TRUE(md.get_value("a.flac", "size").has_value());
    EXPECT_EQ(md.get_album_title(), "Disc");
    EXPECT_EQ(md.get_album_artist()[0], "Band");
    EXPECT_EQ(md.get_disk_nr(), 1);
    EXPECT_TRUE(md.track_unreadable_failure("cover.jpg"));

    // The album key does not depend on the order of the files.
    RetrieveMetadata other;
    // The picture is not in this list, which must not change the key either.
    other.scan_dir_metadata({(dir / "a.flac").string(), (dir / "bad.flac").string(), (dir / "b.flac").string()});
    EXPECT_EQ(other.get_album_sha1(), md.get_album_sha1());

    // A file that cannot be opened keeps an empty marker and raises.
    const std::string gone = (dir / "gone.flac").string();
    EXPECT_THROW(md.scan_file_orig(gone), UnreadableAudioFileException);
    try {
        // The marker left by the first attempt does not stand in for a result: a second scan
        // raises again, and this time the message is read.
        md.scan_file_orig(gone);
    } catch (const UnreadableAudioFileException& e) {
        EXPECT_EQ(std::string(e.what()), "problematic file: " + gone);
    }
    // The marker is an entry, hence false here, but a field read from it has no value.
    EXPECT_FALSE(md.track_unreadable_failure("gone.flac"));
    EXPECT_FALSE(md.get_value("gone.flac", "file_name"));
}

// The record made from the decoder's facts equals the one the ffprobe
// program's text gave, field by field, for every kind of file and tag.
TEST(MetadataProbe, FactsGiveWhatFfprobeGave) {
    TempDir dir;
    testsupport::Tone tone;
    tone.seconds = 1.5;
    // Values on which text and facts could easily differ: a line break inside the genre, control
    // characters in the comment, a repeated title, a track with its total and a full date.
    const std::vector<std::string> tags = {
        "-metadata", "title=Song;Song",       "-metadata", "album=Disc One",  "-metadata", "artist=Band",
        "-metadata", "track=3/12",            "-metadata", "disc=2",          "-metadata", "date=1999-05-01",
        "-metadata", "genre=Rock\nand more",  "-metadata", "comment=a\rb\tc"};
    struct Case { const char* name; std::vector<std::string> extra; };
    const std::vector<Case> cases = {
        {"a.flac", {"-sample_fmt", "s32"}}, {"b.mp3", {}},           {"c.m4a", {}},
        {"d.ogg", {"-c:a", "libvorbis"}},   {"e.opus", {}},           {"f.wav", {}},
        {"g.wv", {}},                       {"h.flac", {"-ac", "1"}},
    };
    std::vector<std::string> files;
    for (const Case& c : cases) {
        std::vector<std::string> extra = c.extra;
        extra.insert(extra.end(), tags.begin(), tags.end());
        ASSERT_TRUE(testsupport::synth(dir / c.name, tone, extra)) << c.name;
        files.push_back((dir / c.name).string());
    }
    // Only a single letter as the album: the old parser never took it.
    ASSERT_TRUE(testsupport::synth(dir / "i.flac", tone, {"-metadata", "album=X", "-metadata", "title=T1"}));
    files.push_back((dir / "i.flac").string());
    ASSERT_TRUE(testsupport::write_dsf(dir / "j.dsf", 0.5, 2, 2822400, ""));
    files.push_back((dir / "j.dsf").string());

    const char* fields[] = {"file_name", "album",    "artist", "title", "genre",         "track_nr", "date", "disk_nr",
                            "size",      "bitrate", "duration", "codec", "sampling_rate", "channel",  "bit"};
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const common::process::Result r = testsupport::run({"ffprobe", "-show_format", "-show_streams", f});
        ASSERT_TRUE(r.ok());
        const std::string name = std::filesystem::path(f).filename().string();
        RetrieveMetadata old_way, new_way;
        // ffprobe writes its banner with the tags and the stream line to the error output and the
        // sections to standard output; joined in this order they have the layout that probe_text
        // imitates.
        old_way.track_map[name] = RetrieveMetadata::parse_probe_text(name, r.err + r.out);
        new_way.scan_file_orig(f);
        for (const char* field : fields)
            EXPECT_EQ(new_way.get_value(name, field), old_way.get_value(name, field)) << field;
        // Agreement alone would also hold if both ways returned nothing, so one file is checked
        // against fixed values.
        if (name == "a.flac") {
            EXPECT_EQ(new_way.get_value(name, "album"), "Disc One");
            EXPECT_EQ(new_way.get_value(name, "genre"), "Rock");
            EXPECT_EQ(new_way.get_value(name, "bit"), "24");
            EXPECT_EQ(new_way.get_value(name, "disk_nr"), "2");
        }
    }
}
