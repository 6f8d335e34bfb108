#include "lookup/file/tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <memory>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>

#include "lookup/file/dsd_id3.h"
#include "common/text.h"

namespace lookup {
namespace {

using Field = std::optional<std::string> TagRecord::*;

struct FieldKeys {
    Field field;
    std::vector<const char*> keys;
};

// The fields in the order they are filled, each with its keys in the order
// they are tried. Lower-case keys are Vorbis comment names, four capitals an
// ID3v2.4 frame, "TXXX:desc" the user text frame with exactly that description.
const std::vector<FieldKeys>& field_keys() {
    static const std::vector<FieldKeys> table = {
        {&TagRecord::title, {"title", "TIT2"}},
        {&TagRecord::album, {"album", "TALB"}},
        {&TagRecord::artist, {"artist", "albumartist", "TPE1", "TPE2"}},
        {&TagRecord::isrc, {"isrc", "TSRC"}},
        {&TagRecord::year, {"date", "year", "TDRC"}},
        {&TagRecord::label, {"label", "organization", "TPUB", "TXXX:LABEL", "TXXX:label"}},
        {&TagRecord::catalog, {"catalognumber", "TXXX:CATALOGNUMBER", "TXXX:catalognumber"}},
        {&TagRecord::barcode,
         {"barcode", "upc", "ean", "TXXX:BARCODE", "TXXX:barcode", "TXXX:UPC", "TXXX:upc"}},
        {&TagRecord::release_id,
         {"musicbrainz_albumid", "TXXX:MusicBrainz Album Id", "TXXX:MUSICBRAINZ_ALBUMID"}},
        {&TagRecord::mbid, {"musicbrainz_trackid", "TXXX:MusicBrainz Track Id", "TXXX:MUSICBRAINZ_TRACKID"}},
        {&TagRecord::track_num, {"tracknumber", "TRCK"}},
        {&TagRecord::disc_num, {"discnumber", "TPOS"}},
    };
    return table;
}

// The first `n` characters of a UTF-8 text.
std::string first_chars(const std::string& s, size_t n) {
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return s.substr(0, i);
}

// Looks one key up in the file's tag set: the first value, or nullopt.
using KeyReader = std::function<std::optional<std::string>(const std::string& key)>;

KeyReader vorbis_reader(const TagLib::Ogg::XiphComment& xiph) {
    return [&xiph](const std::string& key) -> std::optional<std::string> {
        // Vorbis field names compare without regard to case.
        std::string upper = key;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto& map = xiph.fieldListMap();
        auto it = map.find(TagLib::String(upper, TagLib::String::UTF8));
        if (it == map.end() || it->second.isEmpty()) return std::nullopt;
        return it->second.front().to8Bit(true);
    };
}

KeyReader id3_reader(const TagLib::ID3v2::Tag& tag) {
    return [&tag](const std::string& key) -> std::optional<std::string> {
        if (key.rfind("TXXX:", 0) == 0) {
            const std::string description = key.substr(5);
            for (auto* frame : tag.frameList("TXXX")) {
                auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
                if (!user || user->description().to8Bit(true) != description) continue;
                TagLib::StringList values = user->fieldList();  // description first, then the texts
                if (values.size() < 2) return std::nullopt;
                return values[1].to8Bit(true);
            }
            return std::nullopt;
        }
        if (key.size() != 4) return std::nullopt;
        const auto& frames = tag.frameList(TagLib::ByteVector(key.c_str(), 4));
        if (frames.isEmpty()) return std::nullopt;
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frames.front())) {
            TagLib::StringList values = text->fieldList();
            if (values.isEmpty()) return std::nullopt;
            return values.front().to8Bit(true);
        }
        return frames.front()->toString().to8Bit(true);
    };
}

// Why the tags could not all be read, for the record's notes.
std::string tag_failure(const std::exception& e) { return std::string("Las etiquetas no se pudieron leer: ") + e.what(); }

TagRecord fill(const KeyReader& read, std::string* problem) {
    TagRecord record;
    try {
        for (const auto& [field, keys] : field_keys()) {
            for (const char* key : keys) {
                auto value = read(key);
                if (!value || value->empty()) continue;
                std::string text = common::text::trim(*value);
                if (field == &TagRecord::year) text = first_chars(text, 4);
                // A value of blanks ends the search like any other, but stays empty.
                if (!text.empty()) record.*field = text;
                break;
            }
        }
    } catch (const std::exception& e) {
        // A damaged tag: keep what was read so far.
        if (problem) *problem = tag_failure(e);
    }
    return record;
}

// A TagLib file over bytes in memory, so that an ID3v2 tag found inside a
// DSD container can be parsed on its own.
class MemoryFile : public TagLib::File {
public:
    explicit MemoryFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The ID3v2 tag of a DSF or DFF file, parsed; null when there is none.
struct DsdTag {
    std::unique_ptr<TagLib::ByteVectorStream> stream;
    std::unique_ptr<MemoryFile> file;
    std::unique_ptr<TagLib::ID3v2::Tag> tag;
};

std::optional<DsdTag> dsd_tag(const std::string& path) {
    auto bytes = read_dsd_id3(path);
    if (!bytes) return std::nullopt;
    DsdTag t;
    t.stream = std::make_unique<TagLib::ByteVectorStream>(
        TagLib::ByteVector(bytes->data(), static_cast<unsigned int>(bytes->size())));
    t.file = std::make_unique<MemoryFile>(t.stream.get());
    t.tag = std::make_unique<TagLib::ID3v2::Tag>(t.file.get(), 0);
    if (!t.tag->header() || t.tag->frameList().isEmpty()) return std::nullopt;
    return t;
}

enum class Kind { unknown, flac, dsd, mpeg };

// The first four bytes of a regular file (links followed). Anything else
// (a FIFO, a device, a folder) is no audio file; it is opened without
// waiting so that a FIFO without a writer cannot hold us.
std::optional<std::string> head_of_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string head(4, '\0');
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, head.data(), 4) == 4;
    ::close(fd);
    return ok ? std::optional<std::string>(head) : std::nullopt;
}

Kind sniff(const std::string& path) {
    const auto head = head_of_regular_file(path);
    if (!head) return Kind::unknown;
    std::string_view magic(*head);
    if (magic == "fLaC") return Kind::flac;
    if (magic == "DSD " || magic == "FRM8") return Kind::dsd;
    if (magic.substr(0, 3) == "ID3") {
        // An ID3v2 tag in front of a FLAC stream is allowed; the stream decides.
        TagLib::FLAC::File flac(path.c_str(), false);
        return flac.isValid() ? Kind::flac : Kind::mpeg;
    }
    return Kind::unknown;
}

template <typename Picture>
TagLib::ByteVector choose_front(const std::vector<Picture>& pictures) {
    for (const auto& [type, data] : pictures)
        if (type == 3) return data;
    return pictures.empty() ? TagLib::ByteVector() : pictures.front().second;
}

Bytes from_apic(const TagLib::ID3v2::Tag& tag) {
    std::vector<std::pair<int, TagLib::ByteVector>> pictures;
    for (auto* frame : tag.frameList("APIC"))
        if (auto* apic = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame))
            pictures.emplace_back(static_cast<int>(apic->type()), apic->picture());
    auto data = choose_front(pictures);
    return Bytes(data.data(), data.size());
}

}  // namespace

nlohmann::json to_json(const TagRecord& tags) {
    static const std::array<std::pair<const char*, Field>, 12> names = {{
        {"title", &TagRecord::title},         {"album", &TagRecord::album},
        {"artist", &TagRecord::artist},       {"isrc", &TagRecord::isrc},
        {"year", &TagRecord::year},           {"label", &TagRecord::label},
        {"catalog", &TagRecord::catalog},     {"barcode", &TagRecord::barcode},
        {"release_id", &TagRecord::release_id}, {"mbid", &TagRecord::mbid},
        {"track_num", &TagRecord::track_num}, {"disc_num", &TagRecord::disc_num},
    }};
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, field] : names) out[name] = tags.*field ? nlohmann::json(*(tags.*field)) : nullptr;
    return out;
}

TagRecord read_tags(const std::string& path, std::string* problem) {
    try {
        switch (sniff(path)) {
            case Kind::flac: {
                TagLib::FLAC::File file(path.c_str(), false);
                if (!file.isValid() || !file.xiphComment()) return {};
                return fill(vorbis_reader(*file.xiphComment()), problem);
            }
            case Kind::dsd: {
                auto tag = dsd_tag(path);
                return tag ? fill(id3_reader(*tag->tag), problem) : TagRecord{};
            }
            case Kind::mpeg: {
                TagLib::MPEG::File file(path.c_str(), false);
                if (!file.isValid() || !file.ID3v2Tag()) return {};
                return fill(id3_reader(*file.ID3v2Tag()), problem);
            }
            case Kind::unknown: return {};
        }
    } catch (const std::exception& e) {
        if (problem) *problem = tag_failure(e);
    }
    return {};
}

Bytes read_embedded_cover(const std::string& path, std::string* problem) {
    try {
        switch (sniff(path)) {
            case Kind::flac: {
                TagLib::FLAC::File file(path.c_str(), false);
                if (!file.isValid()) return {};
                std::vector<std::pair<int, TagLib::ByteVector>> pictures;
                for (auto* picture : file.pictureList())
                    pictures.emplace_back(static_cast<int>(picture->type()), picture->data());
                if (pictures.empty()) return {};
                auto data = choose_front(pictures);
                return Bytes(data.data(), data.size());
            }
            case Kind::dsd: {
                auto tag = dsd_tag(path);
                return tag ? from_apic(*tag->tag) : Bytes();
            }
            case Kind::mpeg: {
                TagLib::MPEG::File file(path.c_str(), false);
                if (!file.isValid() || !file.ID3v2Tag()) return {};
                return from_apic(*file.ID3v2Tag());
            }
            case Kind::unknown: return {};
        }
    } catch (const std::exception& e) {
        if (problem) *problem = std::string("La carátula incrustada no se pudo leer: ") + e.what();
    }
    return {};
}

}  // namespace lookup
