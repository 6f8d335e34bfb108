// The tracks of one album as a table: title, DR, peak, LUFS, verdict and
// the error of a track that could not be measured, in the index's order.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "collection/collection.h"

namespace pellora {

class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TITLE, DR, PEAK, LUFS, VERDICT, ERROR, COLUMNS };
    // As AlbumTableModel::BadgesRole: the verdict cell's badges.
    static constexpr int BadgesRole = Qt::UserRole + 1;
    // The track's path.
    static constexpr int PathRole = Qt::UserRole + 3;

    explicit TrackTableModel(QObject* parent = nullptr);

    void set_tracks(std::vector<collection::TrackRow> tracks);
    const collection::TrackRow* track_at(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<collection::TrackRow> tracks_;
};

}  // namespace pellora
