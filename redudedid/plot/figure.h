// A plot window of one or two panels stacked in rows, each with its title
// above it, and the way such a window is shown (until it is closed) or saved
// as a PNG.
#pragma once

#include <QPen>
#include <QString>

#include <vector>

#include <qcustomplot.h>

#include "redudedid/analysis/plot_backend.h"

namespace redudedid::plot {

struct Panel {
    QCPAxisRect* rect = nullptr;
    QCPTextElement* title = nullptr;
    QCPAxis* x() const { return rect->axis(QCPAxis::atBottom); }
    QCPAxis* y() const { return rect->axis(QCPAxis::atLeft); }
};

class Figure : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 750;

    explicit Figure(QWidget* parent = nullptr);

    // Replaces the layout with `panels` panels in `rows` rows (rows ≥ panels;
    // the rows without a panel stay empty).
    std::vector<Panel> make_panels(int panels, int rows);
    const std::vector<Panel>& panels() const { return panels_; }

    // Text whose bottom-left corner is at (x, y) in the panel's coordinates.
    QCPItemText* add_text(const Panel& panel, double x, double y, const QString& text, int point_size);
    QCPItemLine* add_line(const Panel& panel, double x0, double y0, double x1, double y1, const QPen& pen);
    QCPGraph* add_graph(const Panel& panel);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<Panel> panels_;
};

// Shows the figure and returns when its window is closed; with `target.png`
// saves it there instead. False when the PNG could not be written.
bool show_figure(Figure& figure, const PlotTarget& target);

// The blue of lines and bars, and the fill of envelopes.
QColor line_blue();

}  // namespace redudedid::plot
