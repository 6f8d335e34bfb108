/*
 * Turns each tick's axis position into label text through the formatter, and gives the axis shared
 * ownership of the ticker.
 */
#include "redudedid/plot/time_ticker.h"

namespace redudedid::plot {

QString TimeTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return QString::fromStdString(format_(tick));
}

void use_time_ticker(QCPAxis* axis, double utime, bool milli_sec) {
    axis->setTicker(QSharedPointer<QCPAxisTicker>(new TimeTicker(utime, milli_sec)));
    axis->setTickLabelRotation(25);
}

}  // namespace redudedid::plot
