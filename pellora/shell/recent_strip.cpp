/*
 * Shows the newest recent files as a row of buttons that refresh() rebuilds from the store. A
 * click emits open_recent, while the context menu and the Delete key arrive through the event
 * filter, where removal updates the store, rebuilds the row and then emits changed. The strip
 * starts hidden, so nothing shows until refresh() finds files to list.
 */
#include "pellora/shell/recent_strip.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

#include "pellora/look/palette.h"
#include "pellora/shell/recent_files.h"

namespace pellora {

RecentStrip::RecentStrip(RecentFiles& recent, QWidget* parent) : QWidget(parent), store_(recent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    hide();
}

void RecentStrip::refresh(bool wanted) {
    wanted_ = wanted;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // takeAt gives up the layout item but not its widget, so both are disposed of here; the
    // stretches have no widget. The widgets go through deleteLater because Delete on a button
    // leads here while that button's event is still being handled.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    entries_.clear();
    const QStringList files = wanted ? store_.files() : QStringList();
    if (files.isEmpty()) {
        hide();
        return;
    }
    auto* caption = new QLabel(QStringLiteral("Recientes:"));
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    layout->addStretch(1);
    layout->addWidget(caption);
    const QString style = QStringLiteral(
                              "QPushButton { background: transparent; color: %1; border: 1px solid transparent; "
                              "border-radius: 4px; padding: 2px 6px; font-size: 12px; }"
                              "QPushButton:hover { color: %2; background-color: %3; }"
                              "QPushButton:focus { color: %2; border-color: %2; }")
                              .arg(ACCENT, TEXT, BORDER);
    // The store may return ten files and only the first five get a button, so after a removal the
    // sixth moves up into view.
    for (int i = 0; i < files.size() && i < SHOWN; ++i) {
        const QString path = files[i];
        QString name = QFileInfo(path).fileName();
        // A single "&" would become a mnemonic: "R&B.flac" is set as "R&&B.flac" and reads
        // "R&B.flac" on the button. Only the label changes; the signal and the property carry the
        // untouched path.
        auto* entry = new QPushButton(name.replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setToolTip(path + QStringLiteral("\nClic: abrir · Supr o menú contextual: quitar de la lista"));
        entry->setProperty("path", path);
        entry->setStyleSheet(style);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFocusPolicy(Qt::StrongFocus);
        entry->setAutoDefault(false);
        entry->installEventFilter(this);
        // Long names are cut: the strip never pushes the window wider.
        entry->setMinimumWidth(40);
        entry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(entry, &QPushButton::clicked, this, [this, path] { emit open_recent(path); });
        layout->addWidget(entry, 0);
        entries_ << entry;
    }
    layout->addStretch(1);
    show();
}

void RecentStrip::remove(const QString& path) {
    store_.remove(path);
    // Repeats the last wish given to refresh(), so a removal does not bring up a strip that was
    // not wanted.
    refresh(wanted_);
    emit changed();
}

bool RecentStrip::eventFilter(QObject* watched, QEvent* event) {
    auto* entry = qobject_cast<QPushButton*>(watched);
    if (!entry) return false;
    const QString path = entry->property("path").toString();
    if (event->type() == QEvent::ContextMenu) {
        QMenu menu(entry);
        QAction* open = menu.addAction(QStringLiteral("&Abrir"));
        QAction* drop = menu.addAction(QStringLiteral("&Quitar de la lista"));
        // Null when the menu is dismissed, which matches neither action below.
        QAction* chosen = menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        if (chosen == open) emit open_recent(path);
        if (chosen == drop) remove(path);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            remove(path);
            return true;
        }
        // With auto-default off the button does not take Enter as a click, so it is done here.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            entry->click();
            return true;
        }
    }
    return false;
}

}  // namespace pellora
