/*
 * Holds one query's albums as table rows and serves their texts, colours, tooltips and badges to
 * Qt views. set_albums() stamps each album with its place in the query and whether its folder is
 * gone, then sort_rows() orders them by the column and direction that sort() last stored. The
 * helpers number() and text() supply the sort keys, and text() also supplies the shown text of the
 * plain columns. Folder checks are remembered in missing_ across queries until forget_folders().
 */
#include "pellora/collection/album_table_model.h"

#include <QCollator>
#include <QColor>
#include <QVariantMap>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pellora/collection/collection_text.h"
#include "pellora/look/palette.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"

namespace pellora {

namespace {

// "/music/Blue" gives "Blue". A path ending in a slash has an empty filename, so the whole path is
// returned instead.
std::string folder_name(const std::string& folder) {
    const std::filesystem::path p(folder);
    const std::string name = p.filename().string();
    return name.empty() ? folder : name;
}

// An absent or empty album tag falls back to the folder's name, so the cell is not blank and sorts
// under what it shows.
QString album_title(const collection::AlbumRow& a) {
    return a.album && !a.album->empty() ? q(*a.album) : q(folder_name(a.folder));
}

// The other pressing's DR is stored as text. One that does not parse counts as empty and sorts
// last.
std::optional<double> better_dr(const collection::AlbumRow& a) {
    if (!a.better_pressing || !a.better_pressing->dr) return std::nullopt;
    if (const auto v = parse_int(*a.better_pressing->dr)) return static_cast<double>(*v);
    return std::nullopt;
}

// Sort keys of the numeric columns. Keep the cases in step with the list in sort_rows(): a column
// named there but not here would have no values and fall back to the query's order.
std::optional<double> number(const collection::AlbumRow& a, int column) {
    switch (column) {
        case AlbumTableModel::DR: return a.album_dr ? std::optional<double>(*a.album_dr) : std::nullopt;
        case AlbumTableModel::LUFS: return a.lufs;
        case AlbumTableModel::TRUE_PEAK: return a.true_peak;
        case AlbumTableModel::VERDICT: return static_cast<double>(a.severity);
        case AlbumTableModel::BETTER: return better_dr(a);
        default: return std::nullopt;
    }
}

QString text(const collection::AlbumRow& a, int column) {
    switch (column) {
        case AlbumTableModel::ARTIST: return a.artist ? q(*a.artist) : QString();
        case AlbumTableModel::ALBUM: return album_title(a);
        case AlbumTableModel::YEAR: return a.year ? q(*a.year) : QString();
        case AlbumTableModel::FORMAT: return q(a.format);
        case AlbumTableModel::PRESSING: {
            // The dash stands for no pressing. Turning it into an empty text leaves the cell
            // blank, gives it no tooltip and lets sort_rows() place it last.
            const std::string t = pressing_text(a.release);
            return t == "—" ? QString() : q(t);
        }
        default: return {};
    }
}

// The map keys are a contract with BadgeDelegate, which looks up "text" and "colour" by name.
QVariantList badge_list(const std::vector<Badge>& badges) {
    QVariantList out;
    for (const Badge& b : badges)
        out << QVariantMap{{QStringLiteral("text"), q(b.text)}, {QStringLiteral("colour"), QString::fromLatin1(b.colour)}};
    return out;
}

}  // namespace

AlbumTableModel::AlbumTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Asks the file system once per folder and remembers the answer, so repeated queries do not touch
// the disk again for folders already seen.
bool AlbumTableModel::is_missing(const std::string& folder) {
    const auto known = missing_.find(folder);
    if (known != missing_.end()) return known->second;
    // Only a folder that is plainly not there counts as gone; one that
    // cannot be looked at (permissions, a slow mount) is left to the scan.
    std::error_code ec;
    (void)std::filesystem::status(folder, ec);
    // not_a_directory arises when a parent in the path is now a plain file, so the folder cannot
    // exist there either.
    const bool gone = ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
    missing_.emplace(folder, gone);
    return gone;
}

// A model reset makes views drop their selection and persistent indexes. Callers that want to keep
// the selected album can note its id before and find it again with row_of().
void AlbumTableModel::set_albums(std::vector<collection::AlbumRow> albums) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(albums.size());
    for (std::size_t i = 0; i < albums.size(); ++i) {
        // The folder has to be read before the next line moves the album away.
        const bool missing = is_missing(albums[i].folder);
        rows_.push_back(Row{std::move(albums[i]), i, missing});
    }
    sort_rows();
    endResetModel();
}

// The pointer refers into rows_, so it must not be kept across set_albums() or sort(), which
// replace or reorder the rows.
const collection::AlbumRow* AlbumTableModel::album_at(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row].album : nullptr;
}

int AlbumTableModel::row_of(std::int64_t id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].album.id == id) return static_cast<int>(i);
    return -1;
}

bool AlbumTableModel::folder_missing(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) && rows_[row].missing;
}

// Table cells have no children, so a valid parent has no rows or columns.
int AlbumTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlbumTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant AlbumTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    // The titles follow the order of the Column enum, since section indexes this list directly. A
    // new column needs its title at the same place.
    static const QStringList titles = {QStringLiteral("Artista"), QStringLiteral("Álbum"),   QStringLiteral("Año"),
                                       QStringLiteral("Formato"), QStringLiteral("DR"),      QStringLiteral("LUFS"),
                                       QStringLiteral("True Peak"), QStringLiteral("Veredicto"), QStringLiteral("Edición"),
                                       QStringLiteral("Edición mejor")};
    if (section < 0 || section >= titles.size()) return {};
    if (role == Qt::DisplayRole) return titles[section];
    if (role == Qt::ToolTipRole) {
        switch (section) {
            case DR: return QStringLiteral("DR del álbum: la media de sus pistas");
            case LUFS: return QStringLiteral("Sonoridad integrada del álbum entero");
            case TRUE_PEAK: return QStringLiteral("El true peak más alto de sus pistas, en dBFS");
            case VERDICT: return QStringLiteral("El peor veredicto de procedencia de sus pistas");
            case PRESSING: return QStringLiteral("Sello, número de catálogo y año de la edición identificada");
            case BETTER: return QStringLiteral("Otra edición con un DR al menos 2 por encima");
            default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole && (section == DR || section == LUFS || section == TRUE_PEAK))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant AlbumTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[index.row()];
    const collection::AlbumRow& a = row.album;
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                // The dash in the numeric columns is for display only. Sorting goes through
                // number(), which sees an empty value.
                case DR: return a.album_dr ? QString::number(*a.album_dr) : QStringLiteral("—");
                case LUFS: return a.lufs ? q(signed_fixed(*a.lufs, 1)) : QStringLiteral("—");
                case TRUE_PEAK: return a.true_peak ? q(signed_fixed(*a.true_peak, 1)) : QStringLiteral("—");
                case VERDICT: {
                    // The same badges as BadgesRole gives, joined as words, so a view without a
                    // badge delegate still shows the verdict.
                    QStringList words;
                    for (const Badge& b : album_badges(a, row.missing)) words << q(b.text);
                    return words.join(QStringLiteral(" · "));
                }
                case BETTER: return a.better_pressing ? q(better_pressing_text(*a.better_pressing)) : QString();
                default: return text(a, column);
            }
        case BadgesRole:
            if (column == VERDICT) return badge_list(album_badges(a, row.missing));
            return {};
        case AlbumIdRole: return QVariant::fromValue<qlonglong>(a.id);
        case Qt::ToolTipRole:
            if (column == VERDICT) return q(album_tooltip(a, row.missing));
            if (column == ARTIST || column == ALBUM) return q(a.folder);
            if (column == PRESSING || column == BETTER) {
                // The tooltip repeats the cell's text, which helps when the column is too narrow
                // for it. An empty text becomes an invalid QVariant, so no tooltip appears.
                const QString shown = data(index, Qt::DisplayRole).toString();
                return shown.isEmpty() ? QVariant() : shown;
            }
            return {};
        case Qt::ForegroundRole: {
            // A missing folder mutes the whole row, ahead of any colour by value.
            if (row.missing) return QColor(MUTED);
            switch (column) {
                case DR: return QColor(a.album_dr ? dr_color(*a.album_dr) : MUTED);
                case LUFS: return QColor(a.lufs ? ACCENT : MUTED);
                case TRUE_PEAK: {
                    // peak_color() may return null, which QColor must not be given here, so the
                    // muted colour stands in.
                    const char* c = peak_color(a.true_peak);
                    return QColor(c ? c : MUTED);
                }
                case BETTER: return QColor(GREEN);
                case YEAR:
                case FORMAT:
                case PRESSING: return QColor(MUTED);
                default: return QColor(TEXT);
            }
        }
        case Qt::TextAlignmentRole:
            if (column == DR || column == LUFS || column == TRUE_PEAK)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

// Reorders through a layout change, not a reset, so selection and current cell follow their
// albums. The order matters: announce the change, note the ids behind the persistent indexes,
// sort, remap the indexes, then report it done. If album 42 moves from row 3 to row 0, a
// persistent index at row 3 becomes one at row 0 in the same column.
void AlbumTableModel::sort(int column, Qt::SortOrder order) {
    sort_column_ = column;
    sort_order_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::int64_t> ids;
    // Ids are taken before sorting, because afterwards the old row numbers point at other albums.
    for (const QModelIndex& i : before) ids.push_back(rows_[i.row()].album.id);
    sort_rows();
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) after << index(row_of(ids[k]), before[k].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Empty values go last in either direction; ties keep the index's order.
void AlbumTableModel::sort_rows() {
    const int column = sort_column_;
    const bool descending = sort_order_ == Qt::DescendingOrder;
    // Without a valid column the query's own order is restored from query_order.
    if (column < 0 || column >= COLUMNS) {
        std::sort(rows_.begin(), rows_.end(), [](const Row& x, const Row& y) { return x.query_order < y.query_order; });
        return;
    }
    const bool numeric = column == DR || column == LUFS || column == TRUE_PEAK || column == VERDICT || column == BETTER;
    if (numeric) {
        std::sort(rows_.begin(), rows_.end(), [&](const Row& x, const Row& y) {
            const auto a = number(x.album, column), b = number(y.album, column);
            // Presence is compared before the direction is looked at. With DR values 12, none and
            // 7, descending gives 12, 7, none and ascending gives 7, 12, none.
            if (a.has_value() != b.has_value()) return a.has_value();
            if (a && *a != *b) return descending ? *a > *b : *a < *b;
            // query_order differs for each row, so ties are settled the same way each time
            // although std::sort is not stable.
            return x.query_order < y.query_order;
        });
        return;
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare by value, so "Vol. 2" comes before "Vol. 10".
    collator.setNumericMode(true);
    // Each text is built once here, not at every comparison. The second member is the row's
    // position in rows_, which therefore must stay untouched until the keys are sorted.
    std::vector<std::pair<QString, std::size_t>> keys;
    keys.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) keys.emplace_back(text(rows_[i].album, column), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
        if (x.first.isEmpty() != y.first.isEmpty()) return !x.first.isEmpty();
        const int c = collator.compare(x.first, y.first);
        if (c != 0) return descending ? c > 0 : c < 0;
        return rows_[x.second].query_order < rows_[y.second].query_order;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    // Each position occurs once in keys, so no row is moved from twice. The emptied rows_ is then
    // replaced whole.
    for (const auto& k : keys) sorted.push_back(std::move(rows_[k.second]));
    rows_ = std::move(sorted);
}

}  // namespace pellora
