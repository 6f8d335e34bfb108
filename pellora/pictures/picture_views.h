// The waveform and spectrogram tabs' pictures with axes drawn around them:
// the spectrogram gets a frequency axis in kHz on the left, a time axis
// (m:ss) below and its colour legend in dB on the right, and may mark a
// measured cut-off frequency; the waveform gets the same time axis, with
// the same margins so that the two line up when the tabs are switched. The
// pictures themselves are shown as the pipeline made them, only scaled.
#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <optional>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "lookup/provenance/provenance.h"
#include "pellora/pictures/image_display.h"

namespace pellora {

// One label drawn beside an axis: its text and where it sits along the axis
// (y for the frequency axis, x for the time axis, in the shown pixmap).
struct AxisLabel {
    QString text;
    double at_px = 0;
};

// What the last composition drew, for tests and tooltips.
struct AxesDrawn {
    std::vector<AxisLabel> frequency;  // "0", "5", "10", ... kHz
    std::vector<AxisLabel> time;       // "0:00", "0:30", ...
    std::optional<AxisLabel> cutoff;   // "≈ 16 kHz" at the marked row
    // The colour legend's labels, top first: the levels of the bar's ends
    // and a round one between them ("-20", "-60", "-100"), or "máx" and
    // "mín" when the levels are not known. The waveform's: its colours'
    // thresholds ("> 95 %", "> 70 %", "≤ 70 %").
    std::vector<AxisLabel> legend;
    QRect plot;                        // where the picture was drawn
};

// The spectrogram pictures of one file: the 44.1 kHz one, and for a stream
// faster than 48 kHz the whole band at the rate it was drawn at.
struct SpectrogramPictures {
    QImage standard;
    std::optional<lookup::DbRange> standard_range;
    QImage full_band;  // null: none
    std::optional<lookup::DbRange> full_band_range;
    double full_band_rate = 0;
};

class SpectrogramView : public ImageDisplay {
    Q_OBJECT
public:
    explicit SpectrogramView(QWidget* parent = nullptr);

    // Both pictures with their levels; the whole band is shown when there is
    // one. A null standard picture shows the placeholder.
    void set_pictures(const SpectrogramPictures& pictures);
    bool has_full_band() const { return !pictures_.full_band.isNull(); }
    bool full_band_shown() const { return full_band_shown_; }
    // Shows the whole band (when there is one) or the 44.1 kHz picture.
    void show_full_band(bool full_band);
    // The rate of the samples the shown picture was drawn from (Hz).
    double shown_rate() const;

    // Length of the file in seconds (no time labels without it).
    void set_duration(std::optional<double> seconds);
    // The record's provenance and the stream's rate in Hz (none for DSD):
    // marks a lossy cut-off or a bandwidth well below Nyquist.
    void set_provenance(const std::optional<lookup::Provenance>& provenance, std::optional<long long> rate_hz);
    std::optional<int> marked_hz() const { return marked_hz_; }
    // The levels that the picture's colours run between (the record's
    // `spectrogram_db_range`); without them the legend says "máx"/"mín".
    void set_db_range(std::optional<lookup::DbRange> range);

    const AxesDrawn& drawn() const { return drawn_; }

signals:
    // Other pictures were set, or the other one is shown.
    void pictures_changed();

protected:
    QPixmap compose(const QPixmap& full, int width) const override;

private:
    void draw_legend(QPainter& p, const QRect& plot, int width, int top) const;
    void describe();

    std::optional<double> duration_;
    std::optional<int> marked_hz_;
    std::optional<lookup::DbRange> db_range_;
    SpectrogramPictures pictures_;
    bool full_band_shown_ = false;
    mutable AxesDrawn drawn_;
};

class WaveformView : public ImageDisplay {
    Q_OBJECT
public:
    explicit WaveformView(QWidget* parent = nullptr);

    void set_duration(std::optional<double> seconds);
    const AxesDrawn& drawn() const { return drawn_; }

protected:
    QPixmap compose(const QPixmap& full, int width) const override;

private:
    void draw_legend(QPainter& p, const QRect& plot, int height) const;

    std::optional<double> duration_;
    mutable AxesDrawn drawn_;
};

}  // namespace pellora
