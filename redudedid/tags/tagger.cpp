/*
 * Writes a track's DR value into its tags and reads it back, using the TagLib file class that the
 * extension selects. Tagger walks the meter's results, finds each one's path, clears the folder of
 * stale copies once, and passes the value to write_dr_tag. That runs tag_copy on a copy made by
 * edit_through_copy, so the original is replaced only after the tagged copy has been reopened and
 * its audio facts compared. Failures travel up as TaggingError as far as tag_or_report, which
 * prints and counts them so that the remaining tracks still get their turn.
 */
#include "redudedid/tags/tagger.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "common/terminal_text.h"
#include "common/text.h"
#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/out_messages.h"
#include "redudedid/tags/checked_stream.h"
#include "redudedid/tags/file_copy.h"

namespace redudedid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTagName = "DR";
// The full name of a free-form MP4 item; writing and reading must use the same one.
constexpr const char* kMp4Key = "----:com.apple.iTunes:DR";

using common::text::lower_ascii;

[[noreturn]] void unreadable() { throw TaggingError("unable to read the tags"); }

void check_saved(bool ok) {
    if (!ok) throw TaggingError("unable to save the tags");
}

// The encoding is named because TagLib takes a std::string as Latin-1 by default.
TagLib::String utf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

std::vector<std::string> to_vector(const TagLib::StringList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.to8Bit(true));
    return out;
}

// The last argument of addField replaces the fields already under this name, so one value remains.
void set_xiph(TagLib::Ogg::XiphComment* tag, const std::string& value) {
    if (!tag) unreadable();
    tag->addField(kTagName, utf8(value), true);
}

// Returns a separate list, so that set_dr can remove these frames from the tag without changing a
// list it is iterating over. Other TXXX frames, with other descriptions, are left out.
std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> dr_frames(TagLib::ID3v2::Tag* tag) {
    std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> out;
    for (auto* frame : tag->frameList("TXXX"))
        if (auto* u = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame); u && u->description() == kTagName)
            out.push_back(u);
    return out;
}

// What the audio stream declares; a save that damaged the audio part of the
// copy shows here as a changed length, rate or channel count.
struct StreamFacts {
    int sample_rate = 0;
    int channels = 0;
    int length_ms = 0;
    bool operator==(const StreamFacts&) const = default;
};

// Copies the numbers out, because the properties belong to the file object and tag_copy compares
// them after that object is gone. A file without properties gives all zeros.
StreamFacts facts_of(const TagLib::File& f) {
    const TagLib::AudioProperties* p = f.audioProperties();
    if (!p) return {};
    return {p->sampleRate(), p->channels(), p->lengthInMilliseconds()};
}

// Opens the stream as the file type of `ext`.
std::unique_ptr<TagLib::File> open_as(TagLib::IOStream& stream, const std::string& ext) {
    // TagLib does not take ownership of the stream, so it must outlive the file object returned
    // here.
    auto* frames = TagLib::ID3v2::FrameFactory::instance();
    if (ext == ".flac") return std::make_unique<TagLib::FLAC::File>(&stream, frames);
    if (ext == ".mp3") return std::make_unique<TagLib::MPEG::File>(&stream, frames);
    if (ext == ".ogg") return std::make_unique<TagLib::Ogg::Vorbis::File>(&stream);
    if (ext == ".opus") return std::make_unique<TagLib::Ogg::Opus::File>(&stream);
    if (ext == ".mp4" || ext == ".m4a") return std::make_unique<TagLib::MP4::File>(&stream);
    if (ext == ".ape") return std::make_unique<TagLib::APE::File>(&stream);
    // write_dr_tag turns such types away through supported(), so a new type has to be added there,
    // here and in set_dr.
    throw TaggingError("Tagging " + ext + " files not supported");
}

// Sets the DR item of the open file and saves it.
void set_dr(TagLib::File& file, const std::string& ext, const std::string& value) {
    // The branch follows the class that open_as created; ext serves only for the error text.
    if (auto* f = dynamic_cast<TagLib::FLAC::File*>(&file)) {
        set_xiph(f->xiphComment(true), value);
        check_saved(f->save());
    } else if (auto* f = dynamic_cast<TagLib::MPEG::File*>(&file)) {
        TagLib::ID3v2::Tag* tag = f->ID3v2Tag(true);  // a file without ID3v2 gets a new tag
        // Only one TXXX frame per description: the new one takes the old ones' place.
        for (auto* old : dr_frames(tag)) tag->removeFrame(old, true);
        // Held by the unique_ptr until addFrame takes it over.
        auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(
            utf8(kTagName), TagLib::StringList(utf8(value)), TagLib::String::UTF8);
        tag->addFrame(frame.release());  // the tag owns its frames
        // Saves as ID3v2.4, strips no other kind of tag, and does not copy values between ID3v1
        // and ID3v2.
        check_saved(f->save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                            TagLib::File::DoNotDuplicate));
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Vorbis::File*>(&file)) {
        set_xiph(f->tag(), value);
        check_saved(f->save());
    } else if (auto* f = dynamic_cast<TagLib::Ogg::Opus::File*>(&file)) {
        set_xiph(f->tag(), value);
        check_saved(f->save());
    } else if (auto* f = dynamic_cast<TagLib::MP4::File*>(&file)) {
        if (!f->tag()) unreadable();
        // A free-form item: MP4 atom names are four bytes, "DR" is not one.
        f->tag()->setItem(kMp4Key, TagLib::MP4::Item(TagLib::StringList(utf8(value))));
        check_saved(f->save());
    } else if (auto* f = dynamic_cast<TagLib::APE::File*>(&file)) {
        TagLib::APE::Tag* tag = f->APETag(true);
        if (!tag) unreadable();
        // As with Xiph comments, true means replace instead of append.
        tag->addValue(kTagName, utf8(value), true);
        check_saved(f->save());
    } else {
        throw TaggingError("Tagging " + ext + " files not supported");
    }
}

// Tags the copy, then reads it back: the stream facts must be those the copy
// had before the save.
void tag_copy(CheckedStream& stream, const std::string& ext, const std::string& value) {
    StreamFacts before;
    {
        // This scope ends before the second opening, so the check parses what is in the stream and
        // not the tags still held in memory.
        const std::unique_ptr<TagLib::File> file = open_as(stream, ext);
        if (!file->isValid()) unreadable();
        // Taken before set_dr, as the state that the saved copy has to match.
        before = facts_of(*file);
        set_dr(*file, ext, value);
    }
    // Returning is enough: edit_through_copy looks at the same error next and throws with its
    // system message.
    if (stream.error() != 0) return;  // the caller reports the failed write
    // Parsing and saving have moved the stream's position.
    stream.seek(0);
    const std::unique_ptr<TagLib::File> reread = open_as(stream, ext);
    if (!reread->isValid()) throw TaggingError("the tagged copy cannot be read back");
    // For example, 44100 Hz, 2 channels and 180000 ms before must be exactly the same after; any
    // difference throws, and the original stays.
    if (facts_of(*reread) != before) throw TaggingError("the tagged copy does not read back as the same audio");
}

bool supported(const std::string& ext) {
    return ext == ".flac" || ext == ".mp3" || ext == ".ogg" || ext == ".opus" || ext == ".mp4" ||
           ext == ".m4a" || ext == ".ape";
}

// Takes the last dot onwards in lower case: "01.Song.FLAC" gives ".flac", and a name without a dot
// gives an empty string.
std::string extension_of(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    return dot == std::string::npos ? std::string() : lower_ascii(std::string_view(file_name).substr(dot));
}

}  // namespace

void write_dr_tag(const fs::path& file, std::string_view ext_in, const std::string& value) {
    const std::string ext = lower_ascii(ext_in);
    // Checked before any copying, so an unsupported type costs no disk work.
    if (!supported(ext)) throw TaggingError("Tagging " + ext + " files not supported");
    edit_through_copy(file, [&](CheckedStream& copy) { tag_copy(copy, ext, value); });
}

// Opens the file itself, not a copy. An unsupported type, an unreadable file and a missing item
// all come back as an empty list, without an exception.
std::vector<std::string> read_dr_tag(const fs::path& file, std::string_view ext_in) {
    const std::string ext = lower_ascii(ext_in);
    const char* p = file.c_str();
    if (ext == ".flac") {
        TagLib::FLAC::File f(p);
        if (f.isValid() && f.xiphComment()) return to_vector(f.xiphComment()->fieldListMap()[kTagName]);
    } else if (ext == ".mp3") {
        TagLib::MPEG::File f(p);
        std::vector<std::string> out;
        if (f.isValid() && f.ID3v2Tag())
            for (auto* u : dr_frames(f.ID3v2Tag())) {
                auto fields = u->fieldList();  // description first, then the values
                // With the fields "DR" and "9", index 0 is the description and only "9" is
                // returned.
                for (unsigned i = 1; i < fields.size(); ++i) out.push_back(fields[i].to8Bit(true));
            }
        return out;
    } else if (ext == ".ogg") {
        TagLib::Ogg::Vorbis::File f(p);
        if (f.isValid() && f.tag()) return to_vector(f.tag()->fieldListMap()[kTagName]);
    } else if (ext == ".opus") {
        TagLib::Ogg::Opus::File f(p);
        if (f.isValid() && f.tag()) return to_vector(f.tag()->fieldListMap()[kTagName]);
    } else if (ext == ".mp4" || ext == ".m4a") {
        TagLib::MP4::File f(p);
        if (f.isValid() && f.tag() && f.tag()->contains(kMp4Key)) return to_vector(f.tag()->item(kMp4Key).toStringList());
    } else if (ext == ".ape") {
        TagLib::APE::File f(p);
        if (f.isValid() && f.APETag()) {
            const auto& items = f.APETag()->itemListMap();
            // TagLib keeps APE keys in upper case, which kTagName already is.
            auto it = items.find(kTagName);
            if (it != items.end()) return to_vector(it->second.values());
        }
    }
    return {};
}

// Relies on dir_name_, which write_dr_tags sets; while that is empty, the path is the bare file
// name.
bool Tagger::update_track_tags(const MeterTrackResult& result) {
    const std::string name = result.file_name;
    return update_track_tags(result, fs::path(dir_name_) / name);
}

bool Tagger::update_track_tags(const MeterTrackResult& result, const fs::path& file) {
    const std::string ext = extension_of(result.file_name);
    if (std::find(EXTENSIONS.begin(), EXTENSIONS.end(), ext) == EXTENSIONS.end()) return false;
    // Without a measured value there is nothing to write, and the file stays untouched.
    if (!result.ovra) return false;
    write_dr_tag(file, ext, std::to_string(*result.ovra));
    return true;
}

std::string not_tagged_line(const fs::path& file) {
    return "- not tagged - " + common::terminal_text(file.string()) + " (the tag writer cannot handle " +
           common::terminal_text(extension_of(file.filename().string())) + " files)";
}

std::string tag_failed_line(const fs::path& file, const std::string& reason) {
    return "Not tagged: " + common::terminal_text(file.string()) + ": " + common::terminal_text(reason);
}

// Time of construction is the limit for stale copies, so the object should exist before the first
// file is tagged.
Tagger::Tagger() : started_(std::chrono::system_clock::now()) {}

void Tagger::clean_folder_once(const fs::path& folder) {
    // insert reports false for a folder already seen. Folders are compared as spelled, so "a" and
    // "./a" are each cleaned once.
    if (!cleaned_.insert(folder.string()).second) return;
    for (const fs::path& copy : remove_stale_copies(folder, started_))
        print_msg("- removed a copy left by an interrupted tagging: " + common::terminal_text(copy.string()));
}

bool Tagger::tag_or_report(const MeterTrackResult& result, const fs::path& file) {
    // A bare file name has no parent path; its folder is the current one.
    clean_folder_once(file.parent_path().empty() ? fs::path(".") : file.parent_path());
    try {
        // A false result goes on below the catch: a track with a value gets the "not tagged" line,
        // one without is passed over silently. Neither counts as failed.
        if (update_track_tags(result, file)) return true;
    } catch (const TaggingError& e) {
        print_err(tag_failed_line(file, e.what()));
        ++failed_;
        return false;
    }
    // A type the meter measures but no tag kind exists for here (DSF, DFF, WavPack...).
    if (result.ovra) print_msg(not_tagged_line(file));
    return false;
}

void Tagger::write_dr_tags(const DynamicRangeMeter& meter, const std::optional<std::vector<std::string>>& files_list) {
    dir_name_ = meter.dir_name;
    // With a folder, or with no list at all, each path is simply the folder plus the result's
    // name.
    if (!files_list || !dir_name_.empty()) {
        for (const MeterTrackResult& r : meter.res_list) tag_or_report(r, fs::path(dir_name_) / r.file_name);
        return;
    }
    // The meter measured the list's audio paths in sorted order and kept the
    // results in that order, so each result matches the next path of its name.
    std::vector<std::string> paths;
    for (const std::string& p : *files_list)
        if (std::find(AudioTrack::FORMATS.begin(), AudioTrack::FORMATS.end(), fs::path(p).extension().string()) !=
            AudioTrack::FORMATS.end())
            paths.push_back(p);
    // Has to give the same order as the meter's own sort, because the matching below only moves
    // forward.
    sort_paths(paths);
    std::size_t next = 0;
    for (const MeterTrackResult& r : meter.res_list) {
        const std::string name = r.file_name;
        // Starting after the last match keeps equal names apart: for a/01.flac and b/01.flac, the
        // first "01.flac" takes index 0 and the second starts at 1.
        std::size_t i = next;
        while (i < paths.size() && fs::path(paths[i]).filename().string() != name) ++i;
        if (i < paths.size()) {
            tag_or_report(r, paths[i]);
            next = i + 1;
        } else {
            // No path left has this name, so the bare name is tried, dir_name_ being empty here.
            // next stays put, and later results still search from the same place.
            tag_or_report(r, fs::path(dir_name_) / name);
        }
    }
}

}  // namespace redudedid
