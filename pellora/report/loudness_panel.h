// The row of four loudness badges: sample peak, RMS, integrated loudness and
// true peak.
#pragma once

#include <QWidget>
#include <optional>

#include "pellora/report/loudness_badge.h"

namespace pellora {

class LoudnessPanel : public QWidget {
    Q_OBJECT
public:
    explicit LoudnessPanel(QWidget* parent = nullptr);

    // Values with an explicit sign and one decimal; peaks coloured by level,
    // RMS and LUFS in ACCENT; absent values stay "—".
    void set_data(std::optional<double> peak, std::optional<double> rms, std::optional<double> lufs,
                  std::optional<double> true_peak);
    // The loudness range beside LUFS: "LUFS · LRA 6.1 LU" under the value.
    void set_lra(std::optional<double> lra);
    // Every badge "calculando…" until the loudness pass has run.
    void set_pending();
    void reset();
    // "Peak dBFS: -0.3  ·  RMS dB: -14.2  ·  …" as shown.
    QString plain_text() const;

    LoudnessBadge* peak() const { return peak_; }
    LoudnessBadge* rms() const { return rms_; }
    LoudnessBadge* lufs() const { return lufs_; }
    LoudnessBadge* tpeak() const { return tpeak_; }

private:
    LoudnessBadge* peak_;
    LoudnessBadge* rms_;
    LoudnessBadge* lufs_;
    LoudnessBadge* tpeak_;
};

}  // namespace pellora
