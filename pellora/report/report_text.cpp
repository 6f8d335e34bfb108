/*
 * Keeps the whole text of a label apart from what the label draws, and works the drawn text out
 * again for each new width. Setters and Qt events all lead to relayout(), which adds break points
 * to words that are too wide and cuts after the allowed lines; laid_out_width_ lets it skip a
 * width already done. Copying goes back to the whole text, or to the selection with its break
 * points removed. make_copyable() offers the same copying to any QLabel.
 */
#include "pellora/report/report_text.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace pellora {
namespace {

constexpr QChar BREAK(0x200B);  // zero width space: a break point, nothing drawn

// What a label shows, as plain text.
QString plain_of(const QLabel* label) {
    // Tested before the plain text case, which a ReportText would match too: its text() may be cut
    // or carry break points.
    if (const auto* text = qobject_cast<const ReportText*>(label)) return text->full_text();
    if (label->textFormat() == Qt::PlainText) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

QString selection_of(const QLabel* label) {
    if (label->hasSelectedText()) return ReportText::without_breaks(label->selectedText());
    return plain_of(label);
}

// The lines `text` takes at `width` in `font` (plain text, word wrap).
struct Lines {
    int count = 0;
    int start_of_last_kept = 0;  // where line `kept` begins
};
Lines count_lines(const QString& text, const QFont& font, int width, int kept) {
    QString laid = text;
    // QTextLayout starts a new line at a line separator, not at '\n'. One character replaces one,
    // so positions in the layout are also positions in `text`.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    Lines lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines.count;
        // `kept` counts from 1. With fewer lines than that the start stays 0, which the caller
        // never uses because it cuts only when there are too many lines.
        if (lines.count == kept) lines.start_of_last_kept = line.textStart();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

ReportText::ReportText(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    make_copyable(this);
    set_text(text);
}

void ReportText::set_text(const QString& text) {
    full_ = text;
    // Forgetting the width forces a new layout; otherwise relayout() would return early when the
    // label is as wide as before.
    laid_out_width_ = -1;
    relayout();
}

void ReportText::set_max_lines(int lines) {
    max_lines_ = std::max(0, lines);
    laid_out_width_ = -1;
    relayout();
}

void ReportText::set_hint(const QString& hint) {
    hint_ = hint;
    setToolTip(elided_ ? full_ : hint_);
}

QString ReportText::breakable(const QString& text, const QFontMetrics& metrics, int width) {
    if (width <= 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype word_start = 0;
    // Copies one word, the stretch between two spaces, and adds break points only if it is wider
    // than the label. A word "abc" that is too wide becomes a, break, b, break, c, with none after
    // the last character.
    auto flush_word = [&](qsizetype end) {
        const QString word = text.mid(word_start, end - word_start);
        if (word.isEmpty() || metrics.horizontalAdvance(word) <= width) {
            out += word;
            return;
        }
        // A break point after each character (grapheme), none inside one.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        qsizetype from = 0;
        for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
            out += word.mid(from, at - from);
            if (at < word.size()) out += BREAK;
            from = at;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSpace()) continue;
        flush_word(i);
        out += text[i];
        word_start = i + 1;
    }
    // The last word has no space after it to trigger the copy, so it is flushed here.
    flush_word(text.size());
    return out;
}

QString ReportText::without_breaks(QString text) {
    return text.remove(BREAK);
}

void ReportText::relayout() {
    // Until it is on screen a label has no width of its own: the whole text.
    const int width = isVisible() ? contentsRect().width() - 2 * std::max(0, indent()) : -1;
    // Setting text can cause another resize event, so a width already handled ends here. A width
    // of -1 is never skipped.
    if (width == laid_out_width_ && laid_out_width_ >= 0) return;
    laid_out_width_ = width;
    const QFontMetrics metrics(font());
    QString shown = breakable(full_, metrics, width);
    elided_ = false;
    if (max_lines_ > 0 && width > 0 && !full_.isEmpty()) {
        // Counted on the text with its break points, since those decide where a long word wraps.
        const Lines lines = count_lines(shown, font(), width, max_lines_);
        if (lines.count > max_lines_) {
            elided_ = true;
            // With two lines allowed and five needed, the first stays as it is, and everything
            // from the start of the second is joined into one line and cut to the width with "…".
            // The break points go first so that they do not end up in the cut text.
            QString last = shown.mid(lines.start_of_last_kept);
            last.replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown = shown.left(lines.start_of_last_kept) +
                    metrics.elidedText(without_breaks(last), Qt::ElideRight, width);
        }
    }
    if (shown != text()) QLabel::setText(shown);
    setToolTip(elided_ ? full_ : hint_);
}

QSize ReportText::sizeHint() const {
    // One line for a text that fits one (a wrapped label would otherwise
    // ask for a guessed, narrower width and break short values).
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    int one_line = 0;
    // Measures the whole text, not the drawn one, so a label that was cut in a narrow column still
    // asks for its full width.
    for (const QString& line : full_.split(QLatin1Char('\n')))
        one_line = std::max(one_line, metrics.horizontalAdvance(line));
    const int w = one_line + m.left() + m.right() + 2 * std::max(0, indent()) + 1;
    return QSize(w, heightForWidth(w));
}

QSize ReportText::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const QFontMetrics metrics(font());
    // Narrow enough for any column; the text wraps or breaks to fit.
    const int w = std::min(sizeHint().width(), metrics.averageCharWidth() * 6 + m.left() + m.right());
    return QSize(w, metrics.height() + m.top() + m.bottom());
}

void ReportText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ReportText::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // The layouts made before showing had no width to work with, so the first real one is done
    // here.
    laid_out_width_ = -1;
    relayout();
}

void ReportText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A new font changes how much fits although the width is the same.
        laid_out_width_ = -1;
        relayout();
    }
}

void ReportText::keyPressEvent(QKeyEvent* event) {
    // Handled here because QLabel's own copy would put the break points on the clipboard too.
    // Without a selection the key goes on to QLabel.
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copy_selection_or_all();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ReportText::copy_selection_or_all() const {
    QGuiApplication::clipboard()->setText(selection_of(this));
}

void make_copyable(QLabel* label) {
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::TextSelectableByMouse);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    // The label is also the connection's context, so the handler goes away with it.
    QObject::connect(label, &QWidget::customContextMenuRequested, label, [label](const QPoint& at) {
        QMenu menu(label);
        QAction* copy = menu.addAction(QStringLiteral("&Copiar"));
        QObject::connect(copy, &QAction::triggered, label,
                         [label] { QGuiApplication::clipboard()->setText(selection_of(label)); });
        // The window's "Copiar informe", when there is one.
        if (QAction* report = label->window()->findChild<QAction*>(QStringLiteral("copy_report"))) {
            menu.addSeparator();
            // The action belongs to the window; this short-lived menu only lists it and does not
            // delete it.
            menu.addAction(report);
        }
        menu.exec(label->mapToGlobal(at));
    });
}

}  // namespace pellora
