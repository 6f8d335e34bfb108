/*
 * Lays out titled axis rects in a QCustomPlot window and offers helpers that place text, lines and
 * graphs in a panel's own coordinates. A caller makes the panels first, draws into the returned
 * handles, and then passes the figure to show_figure. That either writes a PNG or blocks in a
 * local event loop until the window's close event emits closed().
 */
#include "redudedid/plot/figure.h"

#include <QCloseEvent>
#include <QEventLoop>

namespace redudedid::plot {

Figure::Figure(QWidget* parent) : QCustomPlot(parent) {
    resize(kWidth, kHeight);
    setWindowTitle("redudedid");
    setBackground(Qt::white);
}

std::vector<Panel> Figure::make_panels(int panels, int rows) {
    plotLayout()->clear();  // also removes the default axis rect
    // Clearing the layout deleted the old elements, so the stored pointers, and any Panel copies a
    // caller still holds, are dangling by now.
    panels_.clear();
    for (int row = 0; row < rows; ++row) {
        if (row >= panels) {
            // A plain element keeps the row empty; an empty grid would cap the column's width.
            plotLayout()->addElement(row, 0, new QCPLayoutElement(this));
            continue;
        }
        // The title and the axis rect share a nested grid, so each panel takes up just one row of
        // the outer layout.
        auto* cell = new QCPLayoutGrid;
        plotLayout()->addElement(row, 0, cell);
        Panel p;
        p.title = new QCPTextElement(this, QString(), QFont(font().family(), 12, QFont::Bold));
        p.rect = new QCPAxisRect(this);
        cell->addElement(0, 0, p.title);
        cell->addElement(1, 0, p.rect);
        // The axis rect keeps the default factor of 1, so nearly all spare height goes to it and
        // not to the title.
        cell->setRowStretchFactor(0, 0.01);
        p.x()->grid()->setVisible(true);
        p.y()->grid()->setVisible(true);
        // Grids stay visible over images.
        p.x()->grid()->setLayer("axes");
        p.y()->grid()->setLayer("axes");
        p.x()->grid()->setZeroLinePen(Qt::NoPen);
        p.y()->grid()->setZeroLinePen(Qt::NoPen);
        panels_.push_back(p);
    }
    return panels_;
}

QCPItemText* Figure::add_text(const Panel& panel, double x, double y, const QString& text, int point_size) {
    // The item registers itself with the plot, which owns it; the returned pointer is for
    // adjustments only.
    auto* item = new QCPItemText(this);
    item->setClipAxisRect(panel.rect);
    item->position->setAxes(panel.x(), panel.y());
    item->position->setType(QCPItemPosition::ptPlotCoords);
    item->position->setCoords(x, y);
    item->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    item->setTextAlignment(Qt::AlignLeft);
    QFont f = font();
    f.setPointSize(point_size);
    item->setFont(f);
    item->setText(text);
    return item;
}

QCPItemLine* Figure::add_line(const Panel& panel, double x0, double y0, double x1, double y1, const QPen& pen) {
    auto* item = new QCPItemLine(this);
    item->setClipAxisRect(panel.rect);
    // Both ends need the panel's axes, or they would follow the plot's default ones.
    for (QCPItemPosition* pos : {item->start, item->end}) {
        pos->setAxes(panel.x(), panel.y());
        pos->setType(QCPItemPosition::ptPlotCoords);
    }
    item->start->setCoords(x0, y0);
    item->end->setCoords(x1, y1);
    item->setPen(pen);
    return item;
}

QCPGraph* Figure::add_graph(const Panel& panel) { return addGraph(panel.x(), panel.y()); }

void Figure::closeEvent(QCloseEvent* event) {
    QCustomPlot::closeEvent(event);
    emit closed();
}

bool show_figure(Figure& figure, const PlotTarget& target) {
    if (target.png) {
        // The window is never shown on this path, and the picture has the fixed size whatever the
        // widget's current one.
        figure.replot(QCustomPlot::rpImmediateRefresh);
        return figure.savePng(QString::fromStdString(target.png->string()), Figure::kWidth, Figure::kHeight);
    }
    QEventLoop loop;
    QObject::connect(&figure, &Figure::closed, &loop, &QEventLoop::quit);
    figure.show();
    figure.replot();
    // Blocks here while still handling mouse, paint and close events; closed() ends the loop.
    loop.exec();
    return true;
}

QColor line_blue() { return QColor(31, 119, 180); }

}  // namespace redudedid::plot
