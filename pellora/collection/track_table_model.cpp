/*
 * Holds the tracks of one album and answers the view cell by cell: the row picks the track, the
 * column and the role pick what is told about it. set_tracks() swaps the whole list inside a model
 * reset, and later answers are read from that list. Titles, badges and colours come from helper
 * functions, so this code only chooses between them and fills in for values that are absent.
 */
#include "pellora/collection/track_table_model.h"

#include <QColor>
#include <QVariantMap>

#include "pellora/collection/collection_text.h"
#include "pellora/look/palette.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"

namespace pellora {

TrackTableModel::TrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The swap must stay between the two reset calls: they make attached views drop indexes and
// selections that refer to the old rows.
void TrackTableModel::set_tracks(std::vector<collection::TrackRow> tracks) {
    beginResetModel();
    tracks_ = std::move(tracks);
    endResetModel();
}

// The pointer leads into the model's own vector, so it must not be kept past the next
// set_tracks(). A row outside the list, such as -1, gives null.
const collection::TrackRow* TrackTableModel::track_at(int row) const {
    return row >= 0 && row < static_cast<int>(tracks_.size()) ? &tracks_[row] : nullptr;
}

int TrackTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no children: Qt asks with a valid parent for the rows below a cell, and the
    // answer there has to be 0.
    return parent.isValid() ? 0 : static_cast<int>(tracks_.size());
}

int TrackTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMNS; }

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMNS) return {};
    static const QStringList titles = {QStringLiteral("Título"), QStringLiteral("DR"),        QStringLiteral("Peak dBFS"),
                                       QStringLiteral("LUFS"),   QStringLiteral("Veredicto"), QStringLiteral("Error")};
    if (role == Qt::DisplayRole) return titles[section];
    // The numeric columns are aligned right here as in data(), so each heading stands over its
    // figures.
    if (role == Qt::TextAlignmentRole && (section == DR || section == PEAK || section == LUFS))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TrackTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(tracks_.size())) return {};
    const collection::TrackRow& t = tracks_[index.row()];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case TITLE: return q(track_title(t));
                // The test is for presence, not for the value: a measured DR of 0 shows as "0",
                // and only an absent one as a dash.
                case DR: return t.dr ? QString::number(*t.dr) : QStringLiteral("—");
                case PEAK: return t.peak_db ? q(signed_fixed(*t.peak_db, 1)) : QStringLiteral("—");
                case LUFS: return t.lufs ? q(signed_fixed(*t.lufs, 1)) : QStringLiteral("—");
                case VERDICT: return q(track_badge(t).text);
                case ERROR: return t.error ? q(*t.error) : QString();
                default: return {};
            }
        case BadgesRole:
            if (column == VERDICT) {
                const Badge b = track_badge(t);
                // The role carries a list of badges, so the single verdict is wrapped in a list of
                // one entry.
                return QVariantList{QVariantMap{{QStringLiteral("text"), q(b.text)},
                                                {QStringLiteral("colour"), QString::fromLatin1(b.colour)}}};
            }
            return {};
        // Answered for every column, so a caller can ask any cell of the row for the path.
        case PathRole: return q(t.path);
        case Qt::ToolTipRole:
            if (column == VERDICT) return q(track_tooltip(t));
            if (column == TITLE) return q(t.path);
            if (column == ERROR && t.error) return q(*t.error);
            return {};
        case Qt::ForegroundRole:
            switch (column) {
                case DR: return QColor(t.dr ? dr_color(*t.dr) : MUTED);
                case PEAK: {
                    // The helper gets the optional itself and may return null, which is replaced
                    // by the muted colour before a QColor is built.
                    const char* c = peak_color(t.peak_db);
                    return QColor(c ? c : MUTED);
                }
                case LUFS: return QColor(t.lufs ? ACCENT : MUTED);
                case ERROR: return QColor(RED);
                default: return QColor(TEXT);
            }
        case Qt::TextAlignmentRole:
            if (column == DR || column == PEAK || column == LUFS)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

}  // namespace pellora
