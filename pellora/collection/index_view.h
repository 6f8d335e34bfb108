// The index as the window reads it: not there yet, open for reading, or
// unusable (damaged, from a newer version, unreadable) with the reason.
// Reading never takes the scan's lock, so it goes on beside a scan.
#pragma once

#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "collection/collection.h"

namespace pellora {

class IndexView {
public:
    enum class State { missing, ready, unusable };

    explicit IndexView(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Opens the index at `path` (again); state() and problem() tell how it went.
    void open(const std::filesystem::path& path);
    void open() { open(path_); }
    State state() const { return state_; }
    bool ready() const { return state_ == State::ready; }
    // Why the index is missing or unusable (Spanish), else empty.
    const QString& problem() const { return problem_; }
    // The kind of the failure when unusable.
    collection::IndexError::Kind problem_kind() const { return kind_; }

    // Whether a scan holds the index now (this program's or another one's).
    bool busy() const { return collection::index_busy(path_); }

    // Both throw collection::IndexError when the index fails under them;
    // they answer nothing unless ready().
    std::vector<collection::AlbumRow> albums(const collection::AlbumQuery& query) const;
    std::vector<collection::TrackRow> tracks(std::int64_t album_id) const;

private:
    std::filesystem::path path_;
    std::optional<collection::IndexReader> reader_;
    State state_ = State::missing;
    QString problem_;
    collection::IndexError::Kind kind_ = collection::IndexError::Kind::io;
};

}  // namespace pellora
