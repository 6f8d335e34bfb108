// One loudness figure with its caption.
#pragma once

#include <QLabel>
#include <QWidget>

namespace pellora {

class LoudnessBadge : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessBadge(const QString& caption, QWidget* parent = nullptr);

    // A non-empty text in `colour` (TEXT when none); an empty text shows "—"
    // in MUTED.
    void set_value(const QString& text, const char* colour = nullptr);
    // A quiet "calculando…" until the figure is known.
    void set_pending();

    QLabel* value_label() const { return value_; }
    QLabel* caption_label() const { return caption_; }

private:
    QLabel* value_;
    QLabel* caption_;
};

}  // namespace pellora
