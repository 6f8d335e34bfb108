// The interactive waveform view: one panel per channel (at most two) drawn
// from a PltTrackStruct. Dragging with the left button selects a span to show,
// the right button zooms out, the wheel scrolls; each control changes the
// shared state, which asks the view to redraw.
#pragma once

#include <QPointer>

#include <qcustomplot.h>

#include "redudedid/plot/figure.h"
#include "redudedid/analysis/plt_track_struct.h"

namespace redudedid::plot {

class TrackView : public Figure {
    Q_OBJECT
public:
    explicit TrackView(PltTrackStruct& state, QWidget* parent = nullptr);
    ~TrackView() override;

    // Redraws every panel from the state and repaints at once.
    void plot();
    // Milliseconds spent by the last plot().
    double last_plot_ms() const { return last_plot_ms_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    PltTrackStruct& state_;
    int channels_ = 0;
    // The span being selected: its panel and its start in seconds.
    QCPAxisRect* span_rect_ = nullptr;
    double span_start_ = 0.0;
    QPointer<QCPItemRect> span_item_;
    double last_plot_ms_ = 0.0;
    // Wheel rotation not yet turned into whole steps, in eighths of a degree.
    int wheel_angle_ = 0;
};

}  // namespace redudedid::plot
