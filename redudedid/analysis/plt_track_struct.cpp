/*
 * Turns a requested time window into what a renderer needs: a sample range, a plot mode, and
 * either a range of envelope blocks or a time axis. The mouse handlers work out new limits, pass
 * them to prepare() and then call `redraw` if it is set. zoom_out() and move() only calculate
 * limits and change no state.
 */
#include "redudedid/analysis/plt_track_struct.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "redudedid/out_messages.h"

namespace redudedid {

namespace {
std::string format(const char* fmt, double a, double b) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}
}  // namespace

PltTrackStruct::PltTrackStruct(SampleView samples, int rate, double utime_, double time_lim_)
    : ch(samples.channels()), Y(samples), Fs(rate), utime(utime_), time_lim(time_lim_) {
    tot_time = rate > 0 ? static_cast<double>(samples.frames()) / rate : 0.0;
}

void PltTrackStruct::prepare(double start, double end) {
    if (end > tot_time) end = tot_time;
    if (start < 0.0) start = 0.0;
    const std::size_t frames = Y.frames();
    // A start at or past the end of the track fails this test too, because `end` has already been
    // cut to tot_time, so it falls back to the whole track.
    if (start >= 0.0 && end > start) {
        start_time = start;
        end_time = end;
        // Both casts truncate: 2 s to 4 s at 44100 gives first_sample 88200 and 88200 samples.
        sz_section = static_cast<std::size_t>((end - start) * Fs);
        first_sample = static_cast<std::size_t>(start * Fs);
        // Must come before the subtraction below, which is unsigned and would wrap to a huge count
        // if first_sample exceeded frames.
        if (first_sample > frames) first_sample = frames;
        sz_section = std::min(sz_section, frames - first_sample);
    } else {
        start_time = 0.0;
        end_time = tot_time;
        first_sample = 0;
        sz_section = frames;
    }

    const auto block_samples = static_cast<std::size_t>(utime * Fs);
    // A block shorter than one sample gives block_samples 0; the test avoids dividing by it. At
    // 44100 and 0.02 s a block is 882 samples, so 60 s make 3000 blocks; a remainder shorter than
    // a block is left out.
    const std::size_t blocks = block_samples ? sz_section / block_samples : 0;
    const double section_limit = time_lim * Fs;
    const auto section = static_cast<double>(sz_section);
    if (mp && section >= section_limit) {
        plot_mode = "fill";
        const std::size_t stored = tb.size();
        start_block = std::min(stored, static_cast<std::size_t>(start_time / utime));
        end_block = std::min(stored, static_cast<std::size_t>(end_time / utime));
    } else if (section > section_limit && blocks > 0) {
        plot_mode = "fill";
        compute_envelope(blocks, block_samples);
        start_block = 0;
        end_block = blocks;
    } else {
        plot_mode = "curve";
        t.resize(sz_section);
        for (std::size_t i = 0; i < sz_section; ++i) t[i] = static_cast<double>(first_sample + i) / Fs;
    }
}

// Relies on prepare() having set first_sample and start_time, and on blocks * block_samples
// fitting in the section, which keeps each index within the track.
void PltTrackStruct::compute_envelope(std::size_t blocks, std::size_t block_samples) {
    std::vector<std::vector<double>> hi(ch, std::vector<double>(blocks)), lo(ch, std::vector<double>(blocks));
    Y.visit([&](const auto& s) {
        for (std::size_t c = 0; c < ch; ++c) {
            for (std::size_t b = 0; b < blocks; ++b) {
                const std::size_t begin = first_sample + b * block_samples;
                // Starting from the infinities lets the first sample replace both limits, so a
                // block lying wholly above or below zero keeps its true range.
                double top = -std::numeric_limits<double>::infinity();
                double bottom = std::numeric_limits<double>::infinity();
                for (std::size_t f = begin; f < begin + block_samples; ++f) {
                    const double v = s(f, c);
                    top = std::max(top, v);
                    bottom = std::min(bottom, v);
                }
                hi[c][b] = top;
                lo[c][b] = bottom;
            }
        }
    });
    mp = std::move(hi);
    mn = std::move(lo);
    tb.resize(blocks);
    for (std::size_t b = 0; b < blocks; ++b) tb[b] = start_time + static_cast<double>(b) * utime;
}

// 10 s to 14 s becomes 8 s to 16 s. Near an edge the result is less than doubled: 1 s to 5 s
// becomes 0 s to 7 s.
std::pair<double, double> PltTrackStruct::zoom_out() const {
    const double centre = (start_time + end_time) / 2.0;
    const double width = end_time - start_time;
    return {std::max(0.0, centre - width), std::min(tot_time, centre + width)};
}

// Two steps on a window of 10 s to 20 s shift it by 1 s, to 11 s to 21 s.
std::pair<double, double> PltTrackStruct::move(int step) const {
    const double delta = step * 0.05 * (end_time - start_time);
    const double start = start_time + delta, end = end_time + delta;
    if (start < 0.0 || end > tot_time) return {start_time, end_time};
    return {start, end};
}

void PltTrackStruct::on_select(double xmin, double xmax) {
    ovra_log_debug(format("on_select: %f , %f ", xmin, xmax));
    if (xmin == xmax) return;
    // Dragging right to left gives xmin above xmax; unsorted, prepare() would see an empty window
    // and show the whole track.
    prepare(std::min(xmin, xmax), std::max(xmin, xmax));
    if (redraw) redraw();
}

void PltTrackStruct::on_right_press() {
    ovra_log_debug("mouse_pressed: ");
    ovra_log_debug("mouse_pressed: button 3");
    const auto [start, end] = zoom_out();
    ovra_log_debug(format("mouse_pressed: start - end:  %f %f ", start, end));
    prepare(start, end);
    if (redraw) redraw();
}

void PltTrackStruct::on_wheel(int step) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "mouse_pressed: step: %d ", step);
    ovra_log_debug(buf);
    const auto [start, end] = move(step);
    ovra_log_debug(format("mouse_pressed: start - end:  %f %f ", start, end));
    prepare(start, end);
    if (redraw) redraw();
}

PltTrackStruct plot_track_classic(SampleView samples, int rate, double utime, double time_lim, double start_time,
                                  double end_time) {
    PltTrackStruct view(samples, rate, utime, time_lim);
    view.prepare(start_time, end_time);
    return view;
}

}  // namespace redudedid
