/*
 * Fills a header label and a framed list label with rich text about other pressings, and can turn
 * the shown content back into plain text. Entries pass through view_of into build_comparisons,
 * which decides both the HTML and whether the panel is visible at all. The two labels are the only
 * state: plain_text reads them back rather than keeping the data, so it follows whatever set_data
 * or set_pending wrote last.
 */
#include "pellora/report/dr_comparisons.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

#include "pellora/report/report_text.h"

#include "lookup/services/settings.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"

namespace pellora {

DRComparisons::DRComparisons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);

    header_ = new QLabel(this);
    header_->setTextFormat(Qt::RichText);
    header_->setAlignment(Qt::AlignCenter);
    header_->setOpenExternalLinks(true);
    header_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(MUTED));
    // Tab reaches the links; Enter opens the one with the focus.
    header_->setTextInteractionFlags(Qt::TextBrowserInteraction);

    list_ = new QLabel(this);
    list_->setTextFormat(Qt::RichText);
    list_->setWordWrap(true);
    list_->setOpenExternalLinks(true);
    list_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    make_copyable(list_);
    list_->setToolTip(QStringLiteral("DR publicado para otras ediciones del mismo álbum; la primera fila es este "
                                     "archivo. Enlaces: la ficha de cada edición."));
    list_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; background-color: %2; "
                                        "border: 1px solid %3; border-radius: 6px; padding: 6px 4px; }")
                             .arg(TEXT, PANEL, BORDER));

    layout->addWidget(header_);
    layout->addWidget(list_);
    // Stays hidden until set_data has content to show or set_pending is called.
    hide();
}

// Absent fields become empty strings, except the DR, which stays optional so that a missing one
// can still be told apart.
PressingView DRComparisons::view_of(const lookup::PressingEntry& entry) {
    PressingView view;
    view.album = entry.album.value_or("");
    view.year = entry.year.value_or("");
    // An empty DR text is as good as none: it shows as "DR?".
    if (entry.dr && !entry.dr->empty()) view.dr = entry.dr;
    view.source = entry.source.value_or("");
    view.url = entry.url.value_or("");
    view.label = entry.label.value_or("");
    view.country = entry.country.value_or("");
    view.engineer = entry.engineer.value_or("");
    return view;
}

void DRComparisons::set_data(const std::vector<lookup::PressingEntry>& comparisons,
                             const std::optional<CurrentPressing>& current) {
    std::vector<PressingView> views;
    views.reserve(comparisons.size());
    for (const auto& entry : comparisons) views.push_back(view_of(entry));
    ComparisonsContent content = build_comparisons(views, current, lookup::dr_db_url());
    if (!content.visible) {
        // Hiding alone would leave the old texts in the labels, and plain_text would go on
        // returning them.
        header_->clear();
        list_->clear();
        hide();
        return;
    }
    header_->setText(QString::fromStdString(content.header_html));
    list_->setText(QString::fromStdString(content.list_html));
    // set_pending hides the list on its own, and showing the panel does not bring back a child
    // that was hidden explicitly.
    list_->show();
    show();
}

QString DRComparisons::plain_text() const {
    // Rows of the table become lines, cells joined by "  ·  ".
    QTextDocument doc;
    doc.setHtml(list_->text());
    QStringList lines;
    QTextDocument header;
    header.setHtml(header_->text());
    lines << header.toPlainText().trimmed();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text().trimmed();
        if (text.isEmpty()) continue;
        if (QTextTable* table = QTextCursor(block).currentTable()) {
            const QTextTableCell cell = table->cellAt(block.position());
            // The walk meets the blocks of every cell, but the whole row is read from its first
            // column; without this test a row of four filled cells would come out four times.
            if (cell.column() != 0) continue;
            QStringList cells;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell each = table->cellAt(cell.row(), c);
                QTextCursor cursor(each.firstCursorPosition());
                // Keeping the anchor at the cell's start while moving to its end selects exactly
                // the cell's content.
                cursor.setPosition(each.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cells << cursor.selectedText().trimmed();
            }
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            // Only empty cells at the end were dropped, so one in the middle keeps its place:
            // "DR9", "", "CD", "" gives "DR9  ·    ·  CD".
            lines << cells.join(QStringLiteral("  ·  "));
        } else {
            lines << text;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void DRComparisons::set_pending() {
    header_->setText(QStringLiteral("Otros pressings — ") + QString::fromUtf8(PENDING_TEXT));
    list_->clear();
    // An empty list would still draw its border and background as a blank box under the header.
    list_->hide();
    show();
}

}  // namespace pellora
