#include "pellora/pictures/picture_views.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "lookup/measuring/magma.h"
#include "pellora/look/palette.h"
#include "pellora/pictures/picture_axes.h"
#include "pellora/look/text_format.h"

namespace pellora {
namespace {

// Margins around the picture, in pixels; both views use the same left and
// right ones so that their time axes line up.
constexpr int kLeft = 40;
constexpr int kRight = 58;
constexpr int kTimeAxis = 20;  // below the picture, with time labels
constexpr int kNoTimeAxis = 6;
constexpr int kTickLength = 4;
constexpr int kFontPx = 10;

QFont axis_font() {
    QFont font;
    font.setPixelSize(kFontPx);
    return font;
}

// A pixmap `width` wide, filled with the panel colour, for a picture of
// `picture` size: `plot` is where the picture goes, scaled to the room
// between the margins (keeping its aspect), `top` pixels under the top,
// with room below for a time axis when there is one.
struct Canvas {
    QPixmap pixmap;
    QRect plot;
};
// The pixmap has `ratio` device pixels per logical one; everything is
// drawn in logical pixels and comes out sharp on a high-density screen.
Canvas canvas_for(QSize picture, int width, int top, bool time_axis, qreal ratio) {
    const int plot_w = std::max(40, width - kLeft - kRight);
    const int plot_h = std::max(1, static_cast<int>(std::lround(static_cast<double>(plot_w) * picture.height() /
                                                                std::max(1, picture.width()))));
    const int height = top + plot_h + (time_axis ? kTimeAxis : kNoTimeAxis);
    Canvas c{QPixmap(static_cast<int>(std::lround(width * ratio)), static_cast<int>(std::lround(height * ratio))),
             QRect(kLeft, top, plot_w, plot_h)};
    c.pixmap.setDevicePixelRatio(ratio);
    c.pixmap.fill(QColor(PANEL));
    return c;
}

// Time labels under the plot for a picture `columns` wide; column centres
// when `centred`, else column edges.
std::vector<AxisLabel> time_labels(const std::optional<TimeMapping>& mapping, int columns, const QRect& plot,
                                   bool centred) {
    std::vector<AxisLabel> out;
    if (!mapping) return out;
    // Centres run from column 0 to the last column; edges to the right end.
    const double offset = centred ? 0.5 : 0.0;
    const double last_col = centred ? columns - 1 : columns;
    const double px_per_col = static_cast<double>(plot.width()) / columns;
    // A label up to a few pixels beyond the ends still belongs there: the
    // spectrogram's first column shows the first segment's centre, 46 ms in,
    // and "0:00" sits just left of it.
    const double slack = 4 / px_per_col;
    const double from = std::max(0.0, mapping->at(-slack)), to = mapping->at(last_col + slack);
    const std::vector<double> ticks = time_ticks_s(from, to, last_col * px_per_col, 56);
    const bool tenths = ticks.size() > 1 && ticks[1] - ticks[0] < 1.0;
    for (double t : ticks) {
        const double x = plot.left() + (mapping->column(t) + offset) * px_per_col;
        out.push_back({QString::fromStdString(clock_text(t, tenths)), x});
    }
    return out;
}

// kHz with a decimal only when there is one: "48", "88.2".
QString khz_text(double hz) {
    const double khz = std::round(hz / 100) / 10;
    return QString::fromStdString(fixed(khz, khz == std::floor(khz) ? 0 : 1));
}

void draw_time_axis(QPainter& p, const std::vector<AxisLabel>& labels, const QRect& plot, int width) {
    const QFontMetrics metrics(p.font());
    for (const AxisLabel& label : labels) {
        const int x = static_cast<int>(std::lround(label.at_px));
        p.setPen(QColor(BORDER).lighter(160));
        p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + kTickLength);
        const int text_w = metrics.horizontalAdvance(label.text);
        const int left = std::clamp(x - text_w / 2, 0, std::max(0, width - text_w));
        p.setPen(QColor(MUTED));
        p.drawText(QRect(left, plot.bottom() + kTickLength + 1, text_w, kTimeAxis - kTickLength - 1),
                   Qt::AlignHCenter | Qt::AlignTop, label.text);
    }
}

// The picture scaled into its plot area, framed; the painter is left with
// the axis font for the labels.
void draw_picture(QPainter& p, const QPixmap& full, const QRect& plot) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(axis_font());
    p.drawPixmap(plot, full);
    p.setPen(QColor(BORDER).lighter(130));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(-1, -1, 0, 0));
}

}  // namespace

SpectrogramView::SpectrogramView(QWidget* parent)
    : ImageDisplay(QStringLiteral("Arrastra un archivo para ver el espectrograma"), parent) {
    describe();
}

// The tooltip says how far up the shown picture goes and why.
void SpectrogramView::describe() {
    const double rate = shown_rate();
    const QString range =
        rate == kSpectrogramRate
            ? QStringLiteral("hasta 22 kHz: el archivo se analiza a 44.1 kHz")
            : QStringLiteral("banda completa, hasta %1 kHz: el archivo se analiza a %2 kHz")
                  .arg(khz_text(rate / 2), khz_text(rate));
    setToolTip(QStringLiteral("Frecuencia en kHz (%1) y tiempo. "
                              "Los colores son la densidad espectral de potencia en dB/Hz (0 dB/Hz: una muestra "
                              "a escala completa, al cuadrado, por Hz; un tono senoidal a escala completa llega "
                              "a unos -15 dB/Hz y el silencio digital queda en -100), de forma lineal entre el "
                              "5 % más bajo y el 0.5 % más alto de los niveles de este archivo: la barra dice "
                              "cuáles son.")
                   .arg(range));
}

void SpectrogramView::set_pictures(const SpectrogramPictures& pictures) {
    pictures_ = pictures;
    if (pictures_.standard.isNull() || !(pictures_.full_band_rate > 0)) pictures_.full_band = QImage();
    full_band_shown_ = !pictures_.full_band.isNull();
    show_full_band(full_band_shown_);
}

void SpectrogramView::show_full_band(bool full_band) {
    full_band_shown_ = full_band && has_full_band();
    db_range_ = full_band_shown_ ? pictures_.full_band_range : pictures_.standard_range;
    describe();
    set_picture(full_band_shown_ ? pictures_.full_band : pictures_.standard);
    emit pictures_changed();
}

double SpectrogramView::shown_rate() const {
    return full_band_shown_ ? pictures_.full_band_rate : kSpectrogramRate;
}

void SpectrogramView::set_duration(std::optional<double> seconds) {
    duration_ = seconds;
    refresh();
}

void SpectrogramView::set_provenance(const std::optional<lookup::Provenance>& provenance,
                                     std::optional<long long> rate_hz) {
    marked_hz_ = marked_cutoff_hz(provenance, rate_hz);
    refresh();
}

QPixmap SpectrogramView::compose(const QPixmap& full, int width) const {
    const int top = 16;
    const double rate = shown_rate();
    const double top_hz = spectrogram_top_hz(rate);
    const std::optional<TimeMapping> time = duration_ ? spectrogram_time(*duration_, full.width(), rate) : std::nullopt;
    Canvas canvas = canvas_for(full.size(), width, top, time.has_value(), devicePixelRatioF());
    const QRect plot = canvas.plot;
    QPainter p(&canvas.pixmap);
    draw_picture(p, full, plot);
    drawn_ = AxesDrawn{};
    drawn_.plot = plot;

    // Frequency axis: picture row r covers plot.height() / rows pixels.
    const int rows = full.height();
    const double px_per_row = static_cast<double>(plot.height()) / rows;
    auto row_y = [&](double hz) { return plot.top() + (spectrogram_hz_row(hz, rows, rate) + 0.5) * px_per_row; };
    p.setPen(QColor(MUTED));
    p.drawText(QRect(0, 0, kLeft - 6, top), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("kHz"));
    for (double hz : frequency_ticks_hz(top_hz, plot.height(), 16)) {
        const double y = row_y(hz);
        const QString text = QString::number(static_cast<int>(std::lround(hz / 1000)));
        drawn_.frequency.push_back({text, y});
        const int yi = static_cast<int>(std::lround(y));
        p.setPen(QColor(BORDER).lighter(160));
        p.drawLine(plot.left() - kTickLength - 1, yi, plot.left() - 2, yi);
        p.setPen(QColor(MUTED));
        p.drawText(QRect(0, yi - kFontPx, kLeft - kTickLength - 4, 2 * kFontPx), Qt::AlignRight | Qt::AlignVCenter,
                   text);
    }

    drawn_.time = time_labels(time, full.width(), plot, true);
    draw_time_axis(p, drawn_.time, plot, width);

    // The measured cut-off: a dashed line across the picture and its value;
    // above the picture's top (a wide-band file) only the value, at the top.
    if (marked_hz_) {
        const bool above = *marked_hz_ > top_hz;
        const double y = above ? plot.top() : row_y(*marked_hz_);
        QString text = QString::fromStdString(approx_khz_text(*marked_hz_));
        if (above) text += QStringLiteral(" ↑");
        drawn_.cutoff = AxisLabel{text, y};
        const int yi = static_cast<int>(std::lround(y));
        QPen pen{QColor(TEXT)};
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        if (!above) p.drawLine(plot.left() - kTickLength - 1, yi, plot.right(), yi);
        const QFontMetrics metrics(p.font());
        const int text_w = metrics.horizontalAdvance(text) + 8;
        const int box_top = std::clamp(yi - kFontPx - 6, plot.top(), plot.bottom() - kFontPx - 4);
        const QRect box(plot.right() - text_w - 4, box_top, text_w, kFontPx + 4);
        p.fillRect(box, QColor(BG));
        p.setPen(QColor(TEXT));
        p.drawText(box, Qt::AlignCenter, text);
    }

    draw_legend(p, plot, width, top);
    p.end();
    return canvas.pixmap;
}

// The colour legend: the magma bar from the low level (bottom) to the high
// one (top), labelled with those levels in dB/Hz and a round level between
// them; "máx" and "mín" when the levels are not known.
void SpectrogramView::draw_legend(QPainter& p, const QRect& plot, int width, int top) const {
    const QRect bar(width - kRight + 10, plot.top(), 10, plot.height());
    for (int y = 0; y < bar.height(); ++y) {
        const double v = bar.height() > 1 ? 1.0 - static_cast<double>(y) / (bar.height() - 1) : 1.0;
        const lookup::Rgb c = lookup::magma(v);
        p.setPen(QColor(c.r, c.g, c.b));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(QColor(BORDER).lighter(130));
    p.drawRect(bar.adjusted(-1, -1, 0, 0));

    const int text_left = bar.right() + kTickLength + 3;
    const QString unit = db_range_ ? QStringLiteral("dB/Hz") : QStringLiteral("dB");
    p.setPen(QColor(MUTED));
    p.drawText(QRect(bar.left() - 6, 0, kRight - 6, top), Qt::AlignLeft | Qt::AlignVCenter, unit);
    if (!db_range_) {
        drawn_.legend = {{QStringLiteral("máx"), static_cast<double>(bar.top())},
                         {QStringLiteral("mín"), static_cast<double>(bar.bottom())}};
        p.drawText(QRect(text_left, bar.top() - 2, width - text_left, kFontPx + 4), Qt::AlignLeft | Qt::AlignTop,
                   drawn_.legend[0].text);
        p.drawText(QRect(text_left, bar.bottom() - kFontPx - 2, width - text_left, kFontPx + 4),
                   Qt::AlignLeft | Qt::AlignBottom, drawn_.legend[1].text);
        return;
    }
    const double span = bar.height() - 1;
    for (double level : legend_levels_db(db_range_->low, db_range_->high, span, 2.0 * kFontPx)) {
        const double y = bar.top() + legend_level_px(level, db_range_->low, db_range_->high, span);
        const QString text = QString::number(round_even(level));
        drawn_.legend.push_back({text, y});
        const int yi = static_cast<int>(std::lround(y));
        p.setPen(QColor(BORDER).lighter(160));
        p.drawLine(bar.right() + 1, yi, bar.right() + kTickLength, yi);
        // The ends' labels stay beside the bar; a middle one is centred on its tick.
        const int text_top = std::clamp(yi - kFontPx / 2 - 2, bar.top() - 2, bar.bottom() - kFontPx - 2);
        p.setPen(QColor(MUTED));
        p.drawText(QRect(text_left, text_top, width - text_left, kFontPx + 4), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
    }
}

void SpectrogramView::set_db_range(std::optional<lookup::DbRange> range) {
    db_range_ = range;
    refresh();
}

WaveformView::WaveformView(QWidget* parent)
    : ImageDisplay(QStringLiteral("Arrastra un archivo para ver la forma de onda"), parent) {
    setToolTip(QStringLiteral("Forma de onda de todo el archivo, mezclado a mono: cada columna va de la muestra "
                              "más baja a la más alta de su tramo, en rojo si pasa del 95 % de la escala completa "
                              "(-0.4 dBFS), en amarillo si pasa del 70 % (-3.1 dBFS) y en violeta si no."));
}

void WaveformView::set_duration(std::optional<double> seconds) {
    duration_ = seconds;
    refresh();
}

QPixmap WaveformView::compose(const QPixmap& full, int width) const {
    const int top = 6;
    const std::optional<TimeMapping> time = duration_ ? waveform_time(*duration_, full.width()) : std::nullopt;
    Canvas canvas = canvas_for(full.size(), width, top, time.has_value(), devicePixelRatioF());
    QPainter p(&canvas.pixmap);
    draw_picture(p, full, canvas.plot);
    drawn_ = AxesDrawn{};
    drawn_.plot = canvas.plot;
    drawn_.time = time_labels(time, full.width(), canvas.plot, false);
    draw_time_axis(p, drawn_.time, canvas.plot, width);
    draw_legend(p, canvas.plot, static_cast<int>(std::lround(canvas.pixmap.deviceIndependentSize().height())));
    p.end();
    return canvas.pixmap;
}

// The colours' key in the right margin: what a column's colour says of its
// amplitude (the picture's colour rule), as many lines as there is room for.
void WaveformView::draw_legend(QPainter& p, const QRect& plot, int height) const {
    struct Key {
        const char* colour;
        const char* text;
    };
    static constexpr Key keys[] = {{RED, "> 95 %"}, {YELLOW, "> 70 %"}, {ACCENT, "≤ 70 %"}};
    drawn_.legend.clear();
    int y = plot.top();
    for (const Key& key : keys) {
        if (y + kFontPx + 2 > height) break;
        const QRect swatch(plot.right() + 8, y + 2, 8, 8);
        p.fillRect(swatch, QColor(key.colour));
        p.setPen(QColor(MUTED));
        const QString text = QString::fromUtf8(key.text);
        const int text_left = swatch.right() + 4;
        p.drawText(QRect(text_left, y, plot.right() + kRight - text_left, kFontPx + 2), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        drawn_.legend.push_back({text, static_cast<double>(y)});
        y += kFontPx + 4;
    }
}

}  // namespace pellora
