/*
 * Keeps at most one reader on the index and turns the outcome of opening it into a state and a
 * message in Spanish or from the exception. Queries go straight to that reader; without one the
 * answer is an empty list.
 */
#include "pellora/collection/index_view.h"

#include <system_error>

namespace pellora {

// Nothing is opened here: the state stays missing until open() is called.
IndexView::IndexView(std::filesystem::path path) : path_(std::move(path)) {}

void IndexView::open(const std::filesystem::path& path) {
    path_ = path;
    reader_.reset();
    problem_.clear();
    std::error_code ec;
    // If the existence check itself fails, ec is set and the reader is tried anyway, so that its
    // own error gives the reason.
    if (!std::filesystem::exists(path_, ec) && !ec) {
        state_ = State::missing;
        problem_ = QStringLiteral("Aún no hay un índice de la colección en %1.").arg(QString::fromStdString(path_.string()));
        return;
    }
    try {
        reader_.emplace(path_);
        state_ = State::ready;
    } catch (const collection::IndexError& e) {
        state_ = State::unusable;
        kind_ = e.kind();
        problem_ = QString::fromStdString(e.what());
    }
}

std::vector<collection::AlbumRow> IndexView::albums(const collection::AlbumQuery& query) const {
    return reader_ ? reader_->albums(query) : std::vector<collection::AlbumRow>{};
}

std::vector<collection::TrackRow> IndexView::tracks(std::int64_t album_id) const {
    return reader_ ? reader_->tracks(album_id) : std::vector<collection::TrackRow>{};
}

}  // namespace pellora
