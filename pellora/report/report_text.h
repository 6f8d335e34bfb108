// A text of the report that the reader can select and copy: plain text that
// wraps at word boundaries, breaks a word wider than the label anywhere
// (a long path or tag is never wider than its column), and may be cut after
// a number of lines with "…", the whole text then shown in its tooltip.
// A short text asks for the width of one line, so it stays on one line
// while it fits.
#pragma once

#include <QLabel>
#include <QString>

namespace pellora {

class ReportText : public QLabel {
    Q_OBJECT
public:
    explicit ReportText(const QString& text = QString(), QWidget* parent = nullptr);

    // The whole text; what is shown may carry invisible break points or
    // end in "…".
    void set_text(const QString& text);
    const QString& full_text() const { return full_; }
    // Lines shown at most (0: all of them).
    void set_max_lines(int lines);
    bool elided() const { return elided_; }
    // The tooltip while the whole text is on show (a cut text shows the
    // whole text instead).
    void set_hint(const QString& hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // `text` as shown `width` pixels wide in `metrics`: words wider than
    // that get a break point (U+200B) after each character.
    static QString breakable(const QString& text, const QFontMetrics& metrics, int width);
    // The selection of such a label as the reader typed it: without the
    // break points.
    static QString without_breaks(QString text);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void relayout();
    void copy_selection_or_all() const;

    QString full_;
    QString hint_;
    int max_lines_ = 0;
    bool elided_ = false;
    int laid_out_width_ = -1;
};

// Gives `label` a context menu with "Copiar" (the selection, or the whole
// text without one) and makes its text selectable with the mouse.
void make_copyable(QLabel* label);

}  // namespace pellora
