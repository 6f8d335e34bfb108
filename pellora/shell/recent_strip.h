// The recent files under the drop zone of the empty window, one click from
// opening: "Recientes:" and a link-like button per file (its name; the
// tooltip has the path). A file can be taken off the list from its context
// menu or with Delete.
#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

namespace pellora {

class RecentFiles;

class RecentStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int SHOWN = 5;

    explicit RecentStrip(RecentFiles& recent, QWidget* parent = nullptr);

    // Re-reads the list; hidden when it is empty or `wanted` is false.
    void refresh(bool wanted);
    QList<QPushButton*> entries() const { return entries_; }

signals:
    void open_recent(const QString& path);
    // The list has changed here (an entry was removed).
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void remove(const QString& path);

    RecentFiles& store_;
    QList<QPushButton*> entries_;
    bool wanted_ = true;
};

}  // namespace pellora
