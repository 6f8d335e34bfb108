/*
 * Draws the section described by a shared PltTrackStruct and turns mouse input into calls on that
 * state. The handlers do not change the visible range themselves: they call the state's callbacks,
 * and the state can come back through redraw, which runs plot(). plot() rebuilds all graphs from
 * scratch each time. A left drag lives from press to release in span_rect_, span_start_ and
 * span_item_, with the translucent rectangle as its only visible trace.
 */
#include "redudedid/plot/track_view.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "redudedid/plot/figures.h"
#include "redudedid/plot/time_ticker.h"

namespace redudedid::plot {

TrackView::TrackView(PltTrackStruct& state, QWidget* parent) : Figure(parent), state_(state) {
    channels_ = drawn_channels(state_.ch);
    make_panels(channels_, 2);
    // The callback captures this, so the destructor has to clear it; the state outlives the view
    // and could otherwise call into a destroyed object.
    state_.redraw = [this] { plot(); };
}

TrackView::~TrackView() { state_.redraw = nullptr; }

void TrackView::plot() {
    QElapsedTimer timer;
    timer.start();
    clearGraphs();
    // Removing the item deletes it, and the QPointer then turns null by itself. A redraw during a
    // drag thus drops the rectangle, while the drag itself goes on.
    if (span_item_) removeItem(span_item_);
    const bool fill = state_.plot_mode == "fill";
    for (int c = 0; c < channels_; ++c) {
        const Panel& p = panels()[c];
        // Without precomputed block extremes, fill mode falls back to drawing the samples as a
        // line.
        if (fill && state_.mp) {
            const auto& hi = (*state_.mp)[c];
            const auto& lo = (*state_.mn)[c];
            const std::size_t first = std::min(state_.start_block, hi.size());
            // Never below first, so last - first cannot wrap around, and an empty section gives an
            // empty band.
            const std::size_t last = std::max(first, std::min(state_.end_block, hi.size()));
            // More blocks than pixels: draw the band of each group of blocks
            // (the same picture with far fewer points to fill).
            const std::size_t columns = static_cast<std::size_t>(std::max(400, 2 * width()));
            // Rounds up, so the points never exceed the columns: 5000 blocks in a 1000 pixel wide
            // window give 2000 columns, groups of 3 and 1667 points.
            const std::size_t group = std::max<std::size_t>(1, (last - first + columns - 1) / columns);
            QVector<double> keys, tops, bottoms;
            for (std::size_t b = first; b < last; b += group) {
                const std::size_t e = std::min(last, b + group);
                keys.push_back(state_.tb[b]);
                // Taking the extremes of the whole group keeps short peaks visible that skipping
                // blocks would lose.
                tops.push_back(*std::max_element(hi.begin() + b, hi.begin() + e));
                bottoms.push_back(*std::min_element(lo.begin() + b, lo.begin() + e));
            }
            QCPGraph* top = add_graph(p);
            QCPGraph* bottom = add_graph(p);
            top->setData(keys, tops, true);
            bottom->setData(keys, bottoms, true);
            for (QCPGraph* g : {top, bottom}) {
                g->setPen(QPen(line_blue()));
                g->setAntialiased(false);
            }
            top->setBrush(line_blue());
            top->setAntialiasedFill(false);
            // Fills down to the lower graph; without it the brush would fill to the zero line.
            top->setChannelFillGraph(bottom);
        } else {
            // state_.t supplies the key for each sample, so it must match the section's sz_section
            // samples.
            QVector<double> keys(state_.t.begin(), state_.t.end());
            QVector<double> values(static_cast<qsizetype>(state_.sz_section));
            state_.Y.visit([&](const auto& s) {
                for (std::size_t i = 0; i < state_.sz_section; ++i)
                    values[static_cast<qsizetype>(i)] = static_cast<double>(s(state_.first_sample + i, c));
            });
            QCPGraph* g = add_graph(p);
            g->setData(keys, values, true);
            g->setPen(QPen(Qt::blue));
            g->setAdaptiveSampling(true);
            g->setAntialiased(false);  // antialiasing a line of this many points costs far more than it shows
        }
        p.x()->setRange(state_.start_time, state_.end_time);
        p.y()->setRange(-1.0, 1.0);
        use_time_ticker(p.x(), 1.0, state_.labels_with_millis());
        p.title->setText(QString::asprintf("Channel %d", c + 1));
        p.x()->setLabel("Time [min:sec]");
        p.y()->setLabel("Amplitude");
    }
    // Repaints at once so that the time measured includes the drawing; the mouse handlers queue
    // their replots instead, which lets Qt merge them.
    replot(QCustomPlot::rpImmediateRefresh);
    last_plot_ms_ = static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void TrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        state_.on_right_press();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    // A press outside every panel leaves this null, and the move and release handlers then ignore
    // the drag.
    span_rect_ = nullptr;
    for (const Panel& p : panels()) {
        if (p.rect->rect().contains(pos.toPoint())) span_rect_ = p.rect;
    }
    if (!span_rect_) return;
    span_start_ = span_rect_->axis(QCPAxis::atBottom)->pixelToCoord(pos.x());
    span_item_ = new QCPItemRect(this);
    span_item_->setClipAxisRect(span_rect_);
    for (QCPItemPosition* corner : {span_item_->topLeft, span_item_->bottomRight}) {
        corner->setAxes(span_rect_->axis(QCPAxis::atBottom), span_rect_->axis(QCPAxis::atLeft));
        corner->setType(QCPItemPosition::ptPlotCoords);
    }
    // The rectangle covers the full height and starts with no width; moves shift only its right
    // corner.
    span_item_->topLeft->setCoords(span_start_, 1.0);
    span_item_->bottomRight->setCoords(span_start_, -1.0);
    span_item_->setPen(Qt::NoPen);
    span_item_->setBrush(QColor(255, 0, 0, 60));
    replot(QCustomPlot::rpQueuedReplot);
}

void TrackView::mouseMoveEvent(QMouseEvent* event) {
    if (!span_rect_ || !span_item_) return;
    const QCPAxis* x = span_rect_->axis(QCPAxis::atBottom);
    // Dragging beyond the panel stops at the edge of the visible range.
    const double at = std::clamp(x->pixelToCoord(event->position().x()), x->range().lower, x->range().upper);
    span_item_->bottomRight->setCoords(at, -1.0);
    replot(QCustomPlot::rpQueuedReplot);
}

void TrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !span_rect_) return;
    const QCPAxis* x = span_rect_->axis(QCPAxis::atBottom);
    const double end = std::clamp(x->pixelToCoord(event->position().x()), x->range().lower, x->range().upper);
    // The start is clamped again because the visible range may have changed since the press.
    const double start = std::clamp(span_start_, x->range().lower, x->range().upper);
    // The drag is ended before on_select runs, as that call may lead to a redraw.
    span_rect_ = nullptr;
    if (span_item_) {
        removeItem(span_item_);
        replot(QCustomPlot::rpQueuedReplot);
    }
    // A drag to the left is put in order: from 8 s to 5 s it selects 5 to 8. A click without
    // movement passes two equal times.
    state_.on_select(std::min(start, end), std::max(start, end));
}

void TrackView::wheelEvent(QWheelEvent* event) {
    // One step per notch (120 eighths of a degree): an event of several notches
    // moves as many steps, and fine-grained wheels add up to whole notches.
    constexpr int kNotch = 120;
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    event->accept();
    wheel_angle_ += delta;
    // Division truncates toward zero and the remainder keeps its sign: three turns of 50 give one
    // step and leave 30, while -150 gives -1 and leaves -30.
    const int steps = wheel_angle_ / kNotch;
    if (steps == 0) return;
    wheel_angle_ -= steps * kNotch;
    state_.on_wheel(steps);
}

}  // namespace redudedid::plot
