// Axis ticker whose labels are minutes and seconds (MyTimeFormatter).
#pragma once

#include <qcustomplot.h>

#include "redudedid/analysis/plot_numbers.h"

namespace redudedid::plot {

class TimeTicker : public QCPAxisTicker {
public:
    explicit TimeTicker(double utime = 1.0, bool milli_sec = false) : format_(utime, milli_sec) {}

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar format_char, int precision) override;

private:
    MyTimeFormatter format_;
};

// Installs a TimeTicker on `axis` with its labels rotated by 25 degrees.
void use_time_ticker(QCPAxis* axis, double utime = 1.0, bool milli_sec = false);

}  // namespace redudedid::plot
