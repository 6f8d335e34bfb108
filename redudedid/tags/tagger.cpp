#include "redudedid/tags/tagger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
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

#include "redudedid/measuring/audio_track.h"
#include "common/interrupt_cleanup.h"
#include "common/text.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/out_messages.h"

namespace redudedid {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTagName = "DR";
constexpr const char* kMp4Key = "----:com.apple.iTunes:DR";

using common::text::lower_ascii;

std::string errno_text(const std::string& what, const fs::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// Removes the copy unless it has been moved into place.
class CopyGuard {
public:
    explicit CopyGuard(std::string path) : path_(std::move(path)), on_signal_(common::cleanup::Kind::file, path_) {}
    ~CopyGuard() { if (!path_.empty()) ::unlink(path_.c_str()); }
    void release() {
        on_signal_.release();
        path_.clear();
    }
private:
    std::string path_;
    common::cleanup::Registration on_signal_;  // removed on SIGINT/SIGTERM too
};

void copy_contents(const fs::path& from, int to_fd, const fs::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw TaggingError(errno_text("Unable to read", from));
    std::unique_ptr<int, void (*)(int*)> closer(new int(in), [](int* fd) { ::close(*fd); delete fd; });
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw TaggingError(errno_text("Unable to read", from));
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to_fd, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                throw TaggingError(errno_text("Unable to write", to));
            }
            done += w;
        }
    }
}

void sync_path(const fs::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Copies `file` beside itself, lets `edit` change the copy, then moves the
// copy over the file (same mode and, where allowed, same owner). The file is
// never written in place.
void edit_through_copy(const fs::path& file, const std::function<void(const fs::path&)>& edit) {
    std::error_code ec;
    const fs::path target = fs::canonical(file, ec);  // a link: replace what it points at
    if (ec) throw TaggingError("Unable to open " + file.string() + ": " + ec.message());
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) throw TaggingError(errno_text("Unable to open", target));
    if (!S_ISREG(st.st_mode)) throw TaggingError("Not a regular file: " + target.string());

    std::string tmp = (target.parent_path() / ("." + target.filename().string() + ".drtag-XXXXXX")).string();
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw TaggingError(errno_text("Unable to make a copy of", target));
    CopyGuard guard(tmp);
    try {
        copy_contents(target, fd, tmp);
        if (::fchmod(fd, st.st_mode & 07777) != 0) throw TaggingError(errno_text("Unable to set the mode of", tmp));
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* another owner needs privileges: keep ours */ }
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) throw TaggingError(errno_text("Unable to write", tmp));

    edit(tmp);

    sync_path(tmp, O_RDONLY);
    if (::rename(tmp.c_str(), target.c_str()) != 0) throw TaggingError(errno_text("Unable to replace", target));
    guard.release();
    sync_path(target.parent_path(), O_RDONLY | O_DIRECTORY);
}

[[noreturn]] void unreadable(const fs::path& p) {
    throw TaggingError("Unable to read the tags of " + p.string());
}

void check_saved(bool ok, const fs::path& p) {
    if (!ok) throw TaggingError("Unable to save the tags of " + p.string());
}

TagLib::String utf8(const std::string& s) { return TagLib::String(s, TagLib::String::UTF8); }

std::vector<std::string> to_vector(const TagLib::StringList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.to8Bit(true));
    return out;
}

void set_xiph(TagLib::Ogg::XiphComment* tag, const std::string& value, const fs::path& p) {
    if (!tag) unreadable(p);
    tag->addField(kTagName, utf8(value), true);
}

std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> dr_frames(TagLib::ID3v2::Tag* tag) {
    std::vector<TagLib::ID3v2::UserTextIdentificationFrame*> out;
    for (auto* frame : tag->frameList("TXXX"))
        if (auto* u = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame); u && u->description() == kTagName)
            out.push_back(u);
    return out;
}

void tag_copy(const fs::path& p, const std::string& ext, const std::string& value) {
    if (ext == ".flac") {
        TagLib::FLAC::File f(p.c_str());
        if (!f.isValid()) unreadable(p);
        set_xiph(f.xiphComment(true), value, p);
        check_saved(f.save(), p);
    } else if (ext == ".mp3") {
        TagLib::MPEG::File f(p.c_str());
        if (!f.isValid()) unreadable(p);
        TagLib::ID3v2::Tag* tag = f.ID3v2Tag(true);  // a file without ID3v2 gets a new tag
        // Only one TXXX frame per description: the new one takes the old ones' place.
        for (auto* old : dr_frames(tag)) tag->removeFrame(old, true);
        auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(
            utf8(kTagName), TagLib::StringList(utf8(value)), TagLib::String::UTF8);
        tag->addFrame(frame.release());  // the tag owns its frames
        check_saved(f.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4,
                            TagLib::File::DoNotDuplicate), p);
    } else if (ext == ".ogg") {
        TagLib::Ogg::Vorbis::File f(p.c_str());
        if (!f.isValid()) unreadable(p);
        set_xiph(f.tag(), value, p);
        check_saved(f.save(), p);
    } else if (ext == ".opus") {
        TagLib::Ogg::Opus::File f(p.c_str());
        if (!f.isValid()) unreadable(p);
        set_xiph(f.tag(), value, p);
        check_saved(f.save(), p);
    } else if (ext == ".mp4" || ext == ".m4a") {
        TagLib::MP4::File f(p.c_str());
        if (!f.isValid() || !f.tag()) unreadable(p);
        // A free-form item: MP4 atom names are four bytes, "DR" is not one.
        f.tag()->setItem(kMp4Key, TagLib::MP4::Item(TagLib::StringList(utf8(value))));
        check_saved(f.save(), p);
    } else if (ext == ".ape") {
        TagLib::APE::File f(p.c_str());
        if (!f.isValid()) unreadable(p);
        TagLib::APE::Tag* tag = f.APETag(true);
        if (!tag) unreadable(p);
        tag->addValue(kTagName, utf8(value), true);
        check_saved(f.save(), p);
    } else {
        throw TaggingError("Tagging " + ext + " files not supported");
    }
}

bool supported(const std::string& ext) {
    return ext == ".flac" || ext == ".mp3" || ext == ".ogg" || ext == ".opus" || ext == ".mp4" ||
           ext == ".m4a" || ext == ".ape";
}

std::string extension_of(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    return dot == std::string::npos ? std::string() : lower_ascii(std::string_view(file_name).substr(dot));
}

}  // namespace

void write_dr_tag(const fs::path& file, std::string_view ext_in, const std::string& value) {
    const std::string ext = lower_ascii(ext_in);
    if (!supported(ext)) throw TaggingError("Tagging " + ext + " files not supported");
    edit_through_copy(file, [&](const fs::path& copy) { tag_copy(copy, ext, value); });
}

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
            auto it = items.find(kTagName);
            if (it != items.end()) return to_vector(it->second.values());
        }
    }
    return {};
}

bool Tagger::update_track_tags(const MeterTrackResult& result) {
    const std::string name = result.file_name;
    return update_track_tags(result, fs::path(dir_name_) / name);
}

bool Tagger::update_track_tags(const MeterTrackResult& result, const fs::path& file) {
    const std::string ext = extension_of(result.file_name);
    if (std::find(EXTENSIONS.begin(), EXTENSIONS.end(), ext) == EXTENSIONS.end()) return false;
    if (!result.ovra) return false;
    write_dr_tag(file, ext, std::to_string(*result.ovra));
    return true;
}

std::string not_tagged_line(const fs::path& file) {
    return "- not tagged - " + file.string() + " (the tag writer cannot handle " + extension_of(file.filename().string()) +
           " files)";
}

bool Tagger::tag_or_report(const MeterTrackResult& result, const fs::path& file) {
    if (update_track_tags(result, file)) return true;
    // A type the meter measures but no tag kind exists for here (DSF, DFF, WavPack...).
    if (result.ovra) print_msg(not_tagged_line(file));
    return false;
}

void Tagger::write_dr_tags(const DynamicRangeMeter& meter, const std::optional<std::vector<std::string>>& files_list) {
    dir_name_ = meter.dir_name;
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
    sort_paths(paths);
    std::size_t next = 0;
    for (const MeterTrackResult& r : meter.res_list) {
        const std::string name = r.file_name;
        std::size_t i = next;
        while (i < paths.size() && fs::path(paths[i]).filename().string() != name) ++i;
        if (i < paths.size()) {
            tag_or_report(r, paths[i]);
            next = i + 1;
        } else {
            tag_or_report(r, fs::path(dir_name_) / name);
        }
    }
}

}  // namespace redudedid
