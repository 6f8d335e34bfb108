// State of one interactive waveform view: the visible time window, and either
// a min/max envelope of 0.02-s blocks (wide windows) or the raw samples
// (narrow windows). The envelope of the whole track is computed once, by the
// first preparation of a long track, and every later wide window reuses it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "redudedid/measuring/sample_view.h"

namespace redudedid {

class PltTrackStruct {
public:
    PltTrackStruct(SampleView samples, int rate, double utime = 0.02, double time_lim = 5.0);

    std::size_t ch = 0;
    SampleView Y;
    int Fs = 0;
    double tot_time = 0.0;
    double start_time = 0.0;
    double end_time = 0.0;
    std::string plot_mode = "fill";  // "fill": envelope; "curve": raw samples
    double utime = 0.02;             // envelope block, seconds
    double time_lim = 5.0;           // windows of at least this many seconds use the envelope

    // Envelope, per channel one value per block; absent until first computed.
    std::optional<std::vector<std::vector<double>>> mp, mn;
    std::vector<double> tb;          // block start times, seconds
    std::size_t start_block = 0, end_block = 0;  // blocks shown, end excluded

    std::vector<double> t;           // times of the raw samples shown (curve mode)
    std::size_t first_sample = 0, sz_section = 0;

    // Prepares the window [start, end] (clamped to the track); end -1 or an
    // empty window shows the whole track.
    void prepare(double start, double end);

    // The window that a zoom-out (centre kept, width doubled, then clamped)
    // or a wheel step (5 % of the width per step, later for positive steps;
    // unchanged when it would leave the track) would show.
    std::pair<double, double> zoom_out() const;
    std::pair<double, double> move(int step) const;

    // Mouse controls; each prepares the new window and asks for a redraw
    // through `redraw` when set. A zero-width selection changes nothing.
    void on_select(double xmin, double xmax);
    void on_right_press();
    void on_wheel(int step);

    // Milliseconds in the time labels of windows shorter than 1.5 s.
    bool labels_with_millis() const { return end_time - start_time < 1.5; }

    std::function<void()> redraw;

private:
    void compute_envelope(std::size_t blocks, std::size_t block_samples);
};

// Prepares a new view of the whole track or of [start_time, end_time].
PltTrackStruct plot_track_classic(SampleView samples, int rate, double utime = 0.02, double time_lim = 5.0,
                                  double start_time = 0.0, double end_time = -1.0);

}  // namespace redudedid
