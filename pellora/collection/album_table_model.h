// The albums of one query of the index as a table: artist, album, year,
// format, DR, LUFS, true peak, verdict, pressing and better pressing. The
// rows come in the index's order (worst first) until a column is chosen
// for sorting; the order chosen holds across new queries.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "collection/collection.h"

namespace pellora {

class AlbumTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ARTIST, ALBUM, YEAR, FORMAT, DR, LUFS, TRUE_PEAK, VERDICT, PRESSING, BETTER, COLUMNS };
    // The cell's badges (verdict column): a list of {"text", "colour"} maps.
    static constexpr int BadgesRole = Qt::UserRole + 1;
    // The album's id in the index.
    static constexpr int AlbumIdRole = Qt::UserRole + 2;

    explicit AlbumTableModel(QObject* parent = nullptr);

    // Shows `albums` (a query's answer, in the index's order), sorted as
    // the last call to sort() asked.
    void set_albums(std::vector<collection::AlbumRow> albums);
    // Folders are looked for again at the next set_albums (a scan ended,
    // the index was opened again).
    void forget_folders() { missing_.clear(); }

    const collection::AlbumRow* album_at(int row) const;
    // The row of the album with that id, or -1.
    int row_of(std::int64_t id) const;
    bool folder_missing(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column of -1 goes back to the index's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Row {
        collection::AlbumRow album;
        std::size_t query_order = 0;  // place in the index's answer
        bool missing = false;
    };
    bool is_missing(const std::string& folder);
    void sort_rows();

    std::vector<Row> rows_;
    // Whether each folder seen is gone, until forget_folders().
    std::unordered_map<std::string, bool> missing_;
    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
};

}  // namespace pellora
