/*
 * Turns computed numbers into finished figures: each builder creates a Figure, asks it for panels,
 * adds bars, graphs, lines or a colour map, and then sets ranges and labels. Positions of notes
 * and marker lines are fractions of the data's height or duration, so they keep their place at any
 * scale. The per-channel figures reserve two rows, so a single channel fills the upper half and
 * leaves the lower one empty. The caller owns the returned figure, which in turn owns everything
 * drawn in it.
 */
#include "redudedid/plot/figures.h"

#include <algorithm>
#include <cmath>

#include "redudedid/plot/colormaps.h"
#include "redudedid/plot/time_ticker.h"

namespace redudedid::plot {

namespace {

QString printf_text(const char* fmt, double v) { return QString::asprintf(fmt, v); }

// Needs one more edge than heights, in ascending order. Edges 0, 2, 4 give bars centred on 1 and 3
// with width 2; the width comes from the first bin, so the bins must be equally wide.
QCPBars* add_bars(Figure& fig, const Panel& panel, const Histogram& h) {
    auto* bars = new QCPBars(panel.x(), panel.y());
    QVector<double> keys, values;
    for (std::size_t i = 0; i < h.heights.size(); ++i) {
        keys.push_back((h.edges[i] + h.edges[i + 1]) / 2.0);
        values.push_back(h.heights[i]);
    }
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(h.edges.size() > 1 ? h.edges[1] - h.edges[0] : 1.0);
    // The last argument promises keys already sorted, which spares QCustomPlot a sort.
    bars->setData(keys, values, true);
    bars->setPen(QPen(line_blue().darker(120)));
    bars->setBrush(line_blue());
    (void)fig;
    return bars;
}

double tallest(const Histogram& h) {
    // An empty histogram counts as height 0, since max_element would return an end iterator that
    // must not be read.
    return h.heights.empty() ? 0.0 : *std::max_element(h.heights.begin(), h.heights.end());
}

// A colour map of `keys` × `values` cells spanning the given cell-centre ranges.
QCPColorMap* add_image(const Panel& panel, int keys, int values, QCPRange key_centres, QCPRange value_centres) {
    auto* map = new QCPColorMap(panel.x(), panel.y());
    map->data()->setSize(keys, values);
    // The range runs between the centres of the outer cells, not their borders. Ten cells with
    // centres 0.5 to 9.5 therefore paint 0 to 10, as the loose boundary set below lets the outer
    // cells show in full.
    map->data()->setRange(key_centres, value_centres);
    // Without interpolation each cell stays a plain block of its own colour.
    map->setInterpolate(false);
    map->setTightBoundary(false);
    return map;
}

}  // namespace

int drawn_channels(std::size_t channels) { return static_cast<int>(std::min<std::size_t>(channels, 2)); }

std::unique_ptr<Figure> histogram_figure(const RmsHistogramFigure& n) {
    auto fig = std::make_unique<Figure>();
    const Panel p = fig->make_panels(1, 1).front();
    add_bars(*fig, p, n.hist);
    const double H = tallest(n.hist);
    const RmsLevels& l = n.levels;
    // Slightly taller than the highest bar, yet still inside the axis, which ends at 1.05 H.
    fig->add_line(p, l.mean, 0.0, l.mean, 1.01 * H, QPen(Qt::green, 2));
    QPen dashed(Qt::cyan, 2, Qt::DashLine);
    // The dashed line spans one standard deviation to either side of the mean: for -20 dB and 4 dB
    // it runs from -24 to -16.
    fig->add_line(p, l.mean - l.std_dev, 0.7 * H, l.mean + l.std_dev, 0.7 * H, dashed);
    p.x()->setRange(-92.0, 0.0);
    p.y()->setRange(0.0, 1.05 * H);
    fig->add_text(p, -85.0, 0.90 * H, printf_text("mean:    %.3f dB", l.mean), 15);
    fig->add_text(p, -85.0, 0.85 * H, printf_text("std dev:  %.3f dB", l.std_dev), 15);
    fig->add_text(p, -85.0, 0.80 * H, printf_text("peak:     %.3f dB", l.peak), 15);
    fig->add_text(p, -85.0, 0.75 * H, printf_text("max rms:  %.3f dB", l.max_rms), 15);
    p.x()->setLabel("RMS dB");
    p.y()->setLabel("Relative frequency");
    p.title->setText(n.title ? QString::fromStdString(*n.title) : QString("Hystogram of dynamic"));
    return fig;
}

std::unique_ptr<Figure> level_histogram_figure(const LevelHistogramFigure& n) {
    auto fig = std::make_unique<Figure>();
    const Panel p = fig->make_panels(1, 1).front();
    add_bars(*fig, p, n.hist);
    // Without edges the axis keeps its default range; otherwise at least two edges are needed to
    // take the bin width, which is left free on both sides.
    if (!n.hist.edges.empty()) {
        const double w = n.hist.edges[1] - n.hist.edges[0];
        p.x()->setRange(n.hist.edges.front() - w, n.hist.edges.back() + w);
    }
    p.y()->setRange(0.0, 1.05 * tallest(n.hist));
    p.title->setText(n.title ? QString::fromStdString(*n.title) : QString("Histogram of levels"));
    return fig;
}

std::unique_ptr<Figure> vivacity_figure(const VivacityFigure& n) {
    auto fig = std::make_unique<Figure>();
    const Vivacity& v = n.numbers;
    const int channels = drawn_channels(v.channels);
    const auto panels = fig->make_panels(channels, 2);
    const double T = n.total_seconds, D = v.max_value;
    QVector<double> times(v.times.begin(), v.times.end());
    for (int c = 0; c < channels; ++c) {
        const Panel& p = panels[c];
        QVector<double> values;
        // Each value pairs with the block time of the same index, so times and values have equal
        // length.
        for (std::size_t b = 0; b < v.times.size(); ++b) values.push_back(v.value(b, c));
        QCPGraph* g = fig->add_graph(p);
        g->setData(times, values, true);
        g->setPen(QPen(Qt::blue, 2));
        const double mean = v.mean[c], dev = v.std_dev[c];
        fig->add_line(p, 0.0, mean, T, mean, QPen(Qt::green, 2));
        QPen dashed(Qt::cyan, 2, Qt::DashLine);
        fig->add_line(p, 0.0, mean + dev, T, mean + dev, dashed);
        fig->add_line(p, 0.0, mean - dev, T, mean - dev, dashed);
        use_time_ticker(p.x());
        p.x()->setRange(0.0, T);
        // The top leaves 15 percent of room above max_value, and both panels share the scale so
        // that channels can be compared.
        p.y()->setRange(0.0, 1.15 * D);
        fig->add_text(p, 0.1 * T, 0.2 * D, printf_text("mean:     %.3f dB", mean), 12);
        fig->add_text(p, 0.1 * T, 0.13 * D, printf_text("std dev:  %.3f dB", dev), 12);
        p.title->setText(QString::asprintf("Channel %d", c + 1));
        p.x()->setLabel("Time [min:sec]");
        p.y()->setLabel("Dynamic. [dB]");
    }
    return fig;
}

std::unique_ptr<Figure> distribution_figure(const DistributionFigure& n) {
    auto fig = std::make_unique<Figure>();
    const AmplitudeDistribution& d = n.numbers;
    const int channels = drawn_channels(d.channels.size());
    const auto panels = fig->make_panels(channels, 2);
    const int K = static_cast<int>(d.columns), A = static_cast<int>(d.amplitude_bins);
    // With no columns the panels stay blank, because there would be no cells to size a map by.
    for (int c = 0; c < channels && K > 0; ++c) {
        const Panel& p = panels[c];
        const auto& ch = d.channels[c];
        // For amplitudes -1 to 1 in 4 bins the width is 0.5 and the outer centres lie at -0.75 and
        // 0.75.
        const double w = (ch.amp_max - ch.amp_min) / A;
        QCPColorMap* map = add_image(p, K, A, QCPRange(0.5, K - 0.5),
                                     QCPRange(ch.amp_min + w / 2, ch.amp_max - w / 2));
        // Values are stored column after column, A to each: with A = 100, bin 5 of column 2 is
        // element 205.
        for (int k = 0; k < K; ++k)
            for (int a = 0; a < A; ++a) map->data()->setCell(k, a, ch.values[static_cast<std::size_t>(k) * A + a]);
        map->setGradient(hot_gradient());
        // A fixed range gives equal values the same colour in both channels.
        map->setDataRange(QCPRange(0.0, 1.0));
        p.x()->setRange(0.0, K);
        p.y()->setRange(ch.amp_min, ch.amp_max);
        p.y()->setRangeReversed(true);  // the smallest amplitude at the top
        // The axis counts columns, not seconds, so d.unit goes to the formatter that writes the
        // labels.
        use_time_ticker(p.x(), d.unit);
    }
    return fig;
}

std::unique_ptr<Figure> spectrogram_figure(const SpectrogramFigure& n) {
    auto fig = std::make_unique<Figure>();
    const Spectrogram& s = n.numbers;
    const int channels = drawn_channels(s.db.size());
    const auto panels = fig->make_panels(channels, 2);
    const int S = static_cast<int>(s.segments), B = static_cast<int>(s.bins);
    for (int c = 0; c < channels && S > 0 && B > 0; ++c) {
        const Panel& p = panels[c];
        const auto& db = s.db[c];
        const double first = s.times.front(), last = s.times.back();
        // A single segment has equal first and last times, so the range is stretched by one second
        // to keep it from being empty.
        QCPColorMap* map = add_image(p, S, B, QCPRange(first, S > 1 ? last : first + 1.0),
                                     QCPRange(0.0, (B - 1) * s.bin_hz));
        // The top must be final before the bottom is sought, because the bottom starts from it and
        // is then limited relative to it. With a top of -20 dB the scale begins no lower than -170
        // dB, even if some cells lie at -300.
        float top = -1e30f;
        for (float v : db) top = std::max(top, v);
        float bottom = top;
        for (float v : db) bottom = std::min(bottom, v);
        bottom = std::max(bottom, top - 150.0f);  // digital silence would flatten the scale
        // Levels are stored segment after segment, with B bins in each.
        for (int k = 0; k < S; ++k)
            for (int b = 0; b < B; ++b) map->data()->setCell(k, b, db[static_cast<std::size_t>(k) * B + b]);
        map->setGradient(gnuplot2_gradient());
        // When all cells are equal, top and bottom coincide, and one extra dB keeps the colour
        // range from being empty.
        map->setDataRange(QCPRange(bottom, top > bottom ? top : bottom + 1.0));
        p.x()->setRange(0.0, n.total_seconds);
        // The axis ends at half the sampling rate, the highest frequency the samples can
        // represent.
        p.y()->setRange(0.0, n.rate / 2.0);
        p.title->setText(QString::asprintf("Channel: %d", c + 1));
        p.x()->setLabel("Time [sec]");
        p.y()->setLabel("Freq. [Hz]");
    }
    return fig;
}

}  // namespace redudedid::plot
