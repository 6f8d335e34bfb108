// Shown in place of the report when the file could not be read as audio at
// all: what went wrong and which file, instead of an empty report.
#pragma once

#include <QLabel>
#include <QWidget>

namespace pellora {

class FileErrorPanel : public QWidget {
    Q_OBJECT
public:
    explicit FileErrorPanel(QWidget* parent = nullptr);

    // `reason` in Spanish as the lookup gives it; `path` the file asked for.
    void show_error(const QString& reason, const QString& path);

    // Title, reason and path, one a line.
    QString plain_text() const;

    QLabel* title_label() const { return title_; }
    QLabel* reason_label() const { return reason_; }
    QLabel* path_label() const { return path_; }

private:
    QLabel* title_;
    QLabel* reason_;
    QLabel* path_;
};

}  // namespace pellora
