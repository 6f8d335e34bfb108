/*
 * Checks that read_tags and read_embedded_cover give the same kind of record and picture for FLAC
 * files and for the ID3v2 tags inside DSF and DSDIFF files. FLAC cases are copies of one
 * synthesised file tagged by metaflac; DSD cases build a tag in memory with TagLib, render it to
 * bytes and hand it to the container writers. The last tests damage such files, first at chosen
 * offsets and then at random, and expect the readers to return without throwing.
 */
#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>

#include <filesystem>

#include "lookup/file/dsd_id3.h"
#include "lookup/measuring/images.h"
#include "lookup/file/tags.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lookup::TagRecord;
using testsupport::TempDir;

// The shared source is made on the first call and lives until the process ends. An empty argument
// list gives a plain copy without running metaflac.
fs::path flac_with(const TempDir& dir, const std::string& name, const std::vector<std::string>& metaflac_args) {
    // One synthesised file, copied for every case: starting ffmpeg is the slow part.
    static const TempDir source_dir;
    static const bool made = testsupport::synth(source_dir / "mono.flac", {.seconds = 0.2, .channels = 1});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a path.
    EXPECT_TRUE(made);
    fs::path file = dir / name;
    fs::copy_file(source_dir / "mono.flac", file, fs::copy_options::overwrite_existing);
    if (!metaflac_args.empty()) {
        // Clearing the tags first removes those the encoder wrote, so a case sees only the tags it
        // sets.
        std::vector<std::string> argv = {"metaflac", "--remove-all-tags"};
        argv.insert(argv.end(), metaflac_args.begin(), metaflac_args.end());
        argv.push_back(file.string());
        auto r = testsupport::run(argv);
        EXPECT_TRUE(r.ok()) << r.err;
    }
    return file;
}

// A tiny PNG whose single pixel tells the pictures apart.
std::string png_of(std::uint8_t red) {
    // The tests compare a cover with a fresh call of this function, so equal input has to give
    // equal bytes.
    return lookup::encode_png({1, 1, 3, {red, 0, 0}});
}

void add_text(TagLib::ID3v2::Tag& tag, const char* id, const char* value) {
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(TagLib::String(value, TagLib::String::UTF8));
    tag.addFrame(frame);  // the tag owns its frames
}

// Adds a user-defined text frame, whose description plays the part of the key: "label" with the
// value "Lower Label" fills the label field.
void add_user_text(TagLib::ID3v2::Tag& tag, const char* description, const char* value) {
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(TagLib::String(description, TagLib::String::UTF8));
    frame->setText(TagLib::String(value, TagLib::String::UTF8));
    tag.addFrame(frame);
}

void add_picture(TagLib::ID3v2::Tag& tag, TagLib::ID3v2::AttachedPictureFrame::Type type, const std::string& data,
                 const char* description) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/png");
    frame->setType(type);
    frame->setDescription(description);
    // The length is passed explicitly because PNG data contains zero bytes, at which a C string
    // would end.
    frame->setPicture(TagLib::ByteVector(data.data(), static_cast<unsigned>(data.size())));
    tag.addFrame(frame);
}

std::string render(const TagLib::ID3v2::Tag& tag, int version = 4) {
    TagLib::ByteVector bytes = tag.render(version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
    // A rendered tag holds zero bytes too, for instance in its frame sizes, so the string is built
    // from pointer and length.
    return std::string(bytes.data(), bytes.size());
}

TEST(FlacTags, FieldsFollowTheirKeysInOrder) {
    TempDir dir;
    struct Case {
        std::vector<std::string> tags;
        // A pointer to member lets each row name the field it checks, so one loop serves them all.
        std::optional<std::string> TagRecord::*field;
        std::optional<std::string> expected;
    };
    // ALBUMARTIST fills the artist only where ARTIST is missing, and ORGANIZATION does the same
    // for LABEL. A date is cut to its first four characters, so 2001-05-03 gives 2001 while 99
    // stays as it is. The first of two ISRC values counts. An empty DATE passes the search on to
    // YEAR, unlike the blanks-only ARTIST in the last row.
    const std::vector<Case> cases = {
        {{"--set-tag=ALBUMARTIST=Band"}, &TagRecord::artist, "Band"},
        {{"--set-tag=ARTIST=Singer", "--set-tag=ALBUMARTIST=Band"}, &TagRecord::artist, "Singer"},
        {{"--set-tag=TITLE=  Blue Hours \t"}, &TagRecord::title, "Blue Hours"},
        {{"--set-tag=title=lower case name"}, &TagRecord::title, "lower case name"},
        {{"--set-tag=DATE=2001-05-03"}, &TagRecord::year, "2001"},
        {{"--set-tag=DATE=99"}, &TagRecord::year, "99"},
        {{"--set-tag=YEAR=1987"}, &TagRecord::year, "1987"},
        {{"--set-tag=DATE=", "--set-tag=YEAR=1990"}, &TagRecord::year, "1990"},
        {{"--set-tag=ORGANIZATION=Decca"}, &TagRecord::label, "Decca"},
        {{"--set-tag=LABEL=DG", "--set-tag=ORGANIZATION=Decca"}, &TagRecord::label, "DG"},
        {{"--set-tag=CATALOGNUMBER=UICY-1234"}, &TagRecord::catalog, "UICY-1234"},
        {{"--set-tag=EAN=4988005"}, &TagRecord::barcode, "4988005"},
        {{"--set-tag=MUSICBRAINZ_ALBUMID=rel-1"}, &TagRecord::release_id, "rel-1"},
        {{"--set-tag=MUSICBRAINZ_TRACKID=rec-1"}, &TagRecord::mbid, "rec-1"},
        {{"--set-tag=TRACKNUMBER=3/12", "--set-tag=DISCNUMBER=1"}, &TagRecord::track_num, "3/12"},
        {{"--set-tag=ISRC=GBAYE0000001", "--set-tag=ISRC=second"}, &TagRecord::isrc, "GBAYE0000001"},
        {{"--set-tag=ALBUM=Álbum 日本"}, &TagRecord::album, "Álbum 日本"},
        // Blanks only: the search ends there and the field stays empty.
        {{"--set-tag=ARTIST=   ", "--set-tag=ALBUMARTIST=Band"}, &TagRecord::artist, std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter gives each case its own file, so no tags carry over from the case before.
        auto file = flac_with(dir, "case" + std::to_string(n++) + ".flac", c.tags);
        TagRecord tags = lookup::read_tags(file.string());
        // The dot binds tighter than the pointer-to-member operator, so c.field is looked up first
        // and then applied to tags.
        EXPECT_EQ(tags.*c.field, c.expected) << c.tags.front();
    }
}

TEST(FlacTags, WhiteSpaceOfAnyScriptIsTrimmed) {
    TempDir dir;
    struct Case {
        std::string tag;
        std::optional<std::string> TagRecord::*field;
        std::optional<std::string> expected;
    };
    // U+3000 ideographic space, U+00A0 no-break space, U+2003 em space, U+202F
    // narrow no-break space, U+205F medium mathematical space, U+2028 line separator.
    const std::vector<Case> cases = {
        {"--set-tag=TITLE=\u3000Blue Hours\u3000", &TagRecord::title, "Blue Hours"},
        {"--set-tag=ALBUM=\u00a0青い時間 \u2003", &TagRecord::album, "青い時間"},
        {"--set-tag=DATE=\u30002001-05-03", &TagRecord::year, "2001"},
        {"--set-tag=LABEL=\u3000\u00a0", &TagRecord::label, std::nullopt},
        {"--set-tag=ARTIST=Inner\u3000Space", &TagRecord::artist, "Inner\u3000Space"},
        {"--set-tag=ISRC=\u202fGBAYE0000001\u205f\u2028", &TagRecord::isrc, "GBAYE0000001"},
    };
    int n = 0;
    for (const auto& c : cases) {
        auto file = flac_with(dir, "space" + std::to_string(n++) + ".flac", {c.tag});
        EXPECT_EQ(lookup::read_tags(file.string()).*c.field, c.expected) << c.tag;
    }

    // ID3 text takes another way in than FLAC comments, so the trimming is checked there too, with
    // a wide space in front and a no-break space behind.
    TagLib::ID3v2::Tag tag;
    add_user_text(tag, "label", "\u3000Nippon Label\u00a0");
    ASSERT_TRUE(testsupport::write_dsf(dir / "space.dsf", 0.05, 2, 2822400, render(tag)));
    EXPECT_EQ(lookup::read_tags((dir / "space.dsf").string()).label, "Nippon Label");
}

TEST(FlacTags, UntaggedFileGivesAllTwelveEmpty) {
    TempDir dir;
    // The name looks like a description and COMMENT is no field of the record; neither may be used
    // to fill a title or anything else.
    auto file = flac_with(dir, "stereo-44100-16bit-sine.flac", {"--set-tag=COMMENT=only this"});
    EXPECT_EQ(lookup::to_json(lookup::read_tags(file.string())).dump(),
              R"({"album":null,"artist":null,"barcode":null,"catalog":null,"disc_num":null,"isrc":null,)"
              R"("label":null,"mbid":null,"release_id":null,"title":null,"track_num":null,"year":null})");
}

TEST(FlacCover, FrontCoverWinsElseTheFirstPicture) {
    TempDir dir;
    testsupport::write_file(dir / "a.png", png_of(10));
    testsupport::write_file(dir / "b.png", png_of(20));
    // metaflac wants type, MIME type, description, dimensions and file, separated by bars; the
    // middle three are left blank for it to work out. Type 3 is the front cover, 4 the back and 0
    // any other picture.
    auto picture = [&](int type, const char* file) {
        return "--import-picture-from=" + std::to_string(type) + "||||" + (dir / file).string();
    };
    // The back cover is stored first, so returning the first picture would give png_of(10); the
    // front cover's type has to decide.
    auto back_then_front = flac_with(dir, "bf.flac", {picture(4, "a.png"), picture(3, "b.png")});
    EXPECT_EQ(lookup::read_embedded_cover(back_then_front.string()), png_of(20));
    auto only_other = flac_with(dir, "o.flac", {picture(0, "a.png")});
    EXPECT_EQ(lookup::read_embedded_cover(only_other.string()), png_of(10));
    auto none = flac_with(dir, "n.flac", {"--set-tag=TITLE=x"});
    EXPECT_EQ(lookup::read_embedded_cover(none.string()), "");
}

TEST(DsdTags, Id3TagOfDsfAndDff) {
    TempDir dir;
    TagLib::ID3v2::Tag tag;
    add_text(tag, "TIT2", " Song ");
    // The tag has no TPE1 frame, so the album artist in TPE2 stands in for the artist.
    add_text(tag, "TPE2", "Album Artist");
    add_text(tag, "TALB", "Record");
    add_text(tag, "TDRC", "2003-02-01");
    add_user_text(tag, "label", "Lower Label");
    add_user_text(tag, "CATALOGNUMBER", "SACD-1");
    add_user_text(tag, "MusicBrainz Album Id", "rel-9");
    add_user_text(tag, "upc", "0123");
    // Added before the front cover, so a reader that stops at the first picture would return the
    // wrong one.
    add_picture(tag, TagLib::ID3v2::AttachedPictureFrame::BackCover, png_of(1), "back");
    add_picture(tag, TagLib::ID3v2::AttachedPictureFrame::FrontCover, png_of(2), "front");
    const std::string id3 = render(tag);

    for (const char* name : {"a.dsf", "a.dff"}) {
        fs::path file = dir / name;
        bool written = std::string(name).ends_with(".dsf") ? testsupport::write_dsf(file, 0.05, 2, 2822400, id3)
                                                           : testsupport::write_dff(file, 0.05, 2, 2822400, id3);
        ASSERT_TRUE(written);
        // The bytes must come back exactly as rendered, from both containers, before any parsing.
        // A failure here points at the container reader rather than at the tag reader.
        EXPECT_EQ(lookup::read_dsd_id3(file.string()), id3) << name;
        TagRecord t = lookup::read_tags(file.string());
        EXPECT_EQ(t.title, "Song") << name;
        EXPECT_EQ(t.artist, "Album Artist");
        EXPECT_EQ(t.album, "Record");
        EXPECT_EQ(t.year, "2003");
        EXPECT_EQ(t.label, "Lower Label");
        EXPECT_EQ(t.catalog, "SACD-1");
        EXPECT_EQ(t.release_id, "rel-9");
        EXPECT_EQ(t.barcode, "0123");
        EXPECT_EQ(lookup::read_embedded_cover(file.string()), png_of(2)) << name;
    }
}

TEST(DsdTags, UserFrameDescriptionsMatchOnlyTheListedSpellings) {
    TempDir dir;
    TagLib::ID3v2::Tag tag;
    // The test above accepts "label" and "CATALOGNUMBER"; these mixed spellings must not match.
    // FLAC keys behave otherwise, as the lower-case title case shows.
    add_user_text(tag, "Label", "mixed case");
    add_user_text(tag, "Catalognumber", "mixed too");
    fs::path file = dir / "mixed.dsf";
    ASSERT_TRUE(testsupport::write_dsf(file, 0.05, 2, 2822400, render(tag)));
    TagRecord t = lookup::read_tags(file.string());
    EXPECT_EQ(t.label, std::nullopt);
    EXPECT_EQ(t.catalog, std::nullopt);
}

TEST(DsdTags, Version23TagGivesItsYear) {
    TempDir dir;
    TagLib::ID3v2::Tag tag;
    // TDRC belongs to version 2.4. TagLib writes the year as TYER when it renders version 2.3, so
    // this checks that the older frame still ends up as the year.
    add_text(tag, "TDRC", "1994");
    add_text(tag, "TIT2", "Old Tag");
    fs::path file = dir / "v23.dsf";
    std::string id3 = render(tag, 3);
    ASSERT_EQ(id3[3], 3);  // really a version 2.3 tag
    ASSERT_TRUE(testsupport::write_dsf(file, 0.05, 2, 2822400, id3));
    TagRecord t = lookup::read_tags(file.string());
    EXPECT_EQ(t.year, "1994");
    EXPECT_EQ(t.title, "Old Tag");
}

// Overwrites bytes of a file at an offset.
void patch(const fs::path& file, size_t offset, std::string_view bytes) {
    std::string data = testsupport::read_file(file);
    // Replaces as many bytes as it writes, so the file keeps its length as long as the patch ends
    // within it.
    data.replace(offset, bytes.size(), bytes);
    testsupport::write_file(file, data);
}

TEST(BadInput, DamagedOrMissingTagsGiveEmptyRecordsAndNoCover) {
    TempDir dir;
    TagLib::ID3v2::Tag tag;
    add_text(tag, "TIT2", "Title");
    const std::string id3 = render(tag);

    std::vector<fs::path> files;
    // The plain auto return type makes this return a copy of the path, which stays valid when a
    // later call makes the vector grow. The newest file is files.back(), which the patches below
    // rely on.
    auto add = [&](const std::string& name) { return files.emplace_back(dir / name); };

    ASSERT_TRUE(testsupport::write_dsf(add("no-id3.dsf"), 0.05));
    ASSERT_TRUE(testsupport::write_dff(add("no-id3.dff"), 0.05));
    // Metadata pointer past the end of the file.
    ASSERT_TRUE(testsupport::write_dsf(add("bad-pointer.dsf"), 0.05, 2, 2822400, id3));
    // In a DSF header the metadata pointer is the 8-byte little-endian number at offset 20, after
    // the magic, the chunk size and the file size. These bytes make it 2147483647. The explicit
    // length keeps the zero bytes in the string.
    patch(files.back(), 20, std::string("\xff\xff\xff\x7f\0\0\0\0", 8));
    // A tag whose size runs past the end of the file.
    ASSERT_TRUE(testsupport::write_dsf(add("bad-size.dsf"), 0.05, 2, 2822400, id3));
    {
        std::string data = testsupport::read_file(files.back());
        // Searches from the end because the tag follows the audio data, where the same three bytes
        // could turn up by chance.
        size_t at = data.rfind("ID3");
        // The size sits 6 bytes into the tag header as four bytes of 7 bits each, so four times
        // 0x7f is the largest value possible, 268435455.
        patch(files.back(), at + 6, std::string("\x7f\x7f\x7f\x7f", 4));
    }
    // Garbage where the tag should start.
    ASSERT_TRUE(testsupport::write_dsf(add("garbage.dsf"), 0.05, 2, 2822400, std::string(64, '\x5a')));
    // A DSDIFF chunk size that runs past the file.
    ASSERT_TRUE(testsupport::write_dff(add("bad-chunk.dff"), 0.05, 2, 2822400, id3));
    // Offset 20 is the big-endian size of the first chunk inside the DSDIFF form: 12 bytes of form
    // header, 4 of form type and 4 of chunk id come before it. This is the largest signed 64-bit
    // value, so adding a file offset to it would overflow.
    patch(files.back(), 20, std::string("\x7f\xff\xff\xff\xff\xff\xff\xff", 8));
    // Not audio at all, empty, and a truncated FLAC.
    testsupport::write_file(add("text.flac"), "just some text, not audio\n");
    testsupport::write_file(add("empty.flac"), "");
    {
        // The intact file is not entered in the list, since it does have a title and would fail
        // the checks below.
        auto whole = flac_with(dir, "whole.flac", {"--set-tag=TITLE=x"});
        std::string data = testsupport::read_file(whole);
        // Twenty bytes hold the fLaC marker, one block header and the first 12 of the 34 bytes of
        // stream information.
        testsupport::write_file(add("truncated.flac"), data.substr(0, 20));
    }
    // Just the four-byte magic of a DSF file, so reading the rest of the header runs into the end
    // of the file at once.
    testsupport::write_file(add("it's \"quoted\" ñ.dsf"), "DSD ");

    for (const auto& file : files) {
        TagRecord t = lookup::read_tags(file.string());
        // The files rendered with a tag contain "Title", so a value here would mean the damage was
        // passed over.
        EXPECT_EQ(t.title, std::nullopt) << file.filename();
        EXPECT_EQ(lookup::read_embedded_cover(file.string()), "") << file.filename();
    }
    EXPECT_EQ(lookup::read_tags((dir / "missing.flac").string()).title, std::nullopt);
}

}  // namespace

#include <random>

namespace {

// Damaged DSD files of every kind: random bytes written over the container
// headers and the tag. The readers must return, with whatever they find.
TEST(BadInput, RandomDamageToDsdContainersAndTags) {
    TempDir dir;
    TagLib::ID3v2::Tag tag;
    add_text(tag, "TIT2", "Title");
    add_user_text(tag, "label", "Label");
    add_picture(tag, TagLib::ID3v2::AttachedPictureFrame::FrontCover, png_of(3), "front");
    const std::string id3 = render(tag);
    ASSERT_TRUE(testsupport::write_dsf(dir / "clean.dsf", 0.01, 1, 2822400, id3));
    ASSERT_TRUE(testsupport::write_dff(dir / "clean.dff", 0.01, 1, 2822400, id3));

    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (const char* name : {"clean.dsf", "clean.dff"}) {
        const std::string clean = testsupport::read_file(dir / name);
        // Marks where the tag starts in the undamaged bytes; the hits aimed at the tag fall
        // between here and the end of the file.
        const size_t tag_at = clean.rfind("ID3");
        for (int round = 0; round < 150; ++round) {
            std::string damaged = clean;
            // Between 1 and 4 hits depending on the round: round 7 gets 1 + 3 = 4. The offsets
            // stay below the clean size, and the cut comes after this loop, so the writes remain
            // inside the string.
            for (int hits = 0; hits < 1 + round % 4; ++hits) {
                // Half the hits land in the headers, half in the tag.
                size_t at = random() % 2 ? random() % 96 : tag_at + random() % (clean.size() - tag_at);
                // The cast keeps only the low 8 bits of the random number, so a hit may by chance
                // write the value that was already there.
                damaged[at] = static_cast<char>(random());
            }
            // Every tenth round also cuts the file short, 15 times for each container. The
            // remainder is below the old size, so the file always shrinks and may end up empty.
            if (round % 10 == 0) damaged.resize(random() % damaged.size());
            testsupport::write_file(dir / "damaged", damaged);
            // The results are not compared, since a hit may leave the tag readable. Returning is
            // the whole check, as an exception or a crash fails the test.
            lookup::read_tags((dir / "damaged").string());
            lookup::read_embedded_cover((dir / "damaged").string());
        }
    }
}

}  // namespace
