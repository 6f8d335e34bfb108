// Helper of bench/plot_speed.sh: times the numbers behind the meter's plots
// and the redraws of the waveform view, in-process.
//   plot_bench numbers FILE        decode FILE, then time each plot's numbers (best of 3)
//   plot_bench view MINUTES        redraw times of the waveform view of a synthetic stereo track
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/plot/track_view.h"
#include "redudedid/analysis/plot_numbers.h"
#include "redudedid/analysis/plots.h"
#include "redudedid/analysis/plt_track_struct.h"

using namespace redudedid;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// CPU seconds of this thread: on a busy machine the wall time also counts other processes.
double cpu_now() {
    timespec ts{};
    // Reads the calling thread's clock, so work done on other threads is not counted either.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double best_of(int runs, const std::function<void()>& f) {
    // A start value larger than any real run; the fastest of the runs is returned, as the one
    // least disturbed by other load.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, since(t0));
    }
    return best;
}

int numbers(const char* file) {
    AudioTrack t;
    const auto t0 = Clock::now();
    if (!t.open(file)) return 1;
    // Decoding is timed once, unlike the numbers below, which each take the best of three runs on
    // the samples already in memory.
    std::printf("decode %.4f\n", since(t0));
    const SampleView v(t.Y);
    const int fs = t.Fs;
    // Volatile, so every store must happen and the computations that feed it cannot be optimised
    // away. One result from each computation is enough for that.
    volatile double sink = 0;
    // Times the RMS levels and their histogram together, since the plot needs both.
    std::printf("rms_histogram %.4f\n", best_of(3, [&] {
                    auto l = rms_levels(v, fs);
                    sink = sink + density_histogram(l->levels_db, 100).heights[0];
                }));
    std::printf("level_histogram %.4f\n", best_of(3, [&] {
                    sink = sink + mono_mix_histogram(v, 100).heights[0];
                }));
    std::printf("vivacity %.4f\n", best_of(3, [&] { sink = sink + dynamic_vivacity_numbers(v, fs).max_value; }));
    std::printf("distribution %.4f\n", best_of(3, [&] { sink = sink + amplitude_distribution(v, fs).columns; }));
    std::printf("envelope %.4f\n", best_of(3, [&] { sink = sink + plot_track_classic(v, fs).tb.size(); }));
    std::printf("spectrogram %.4f\n", best_of(3, [&] {
                    sink = sink + spectrogram_numbers(v, fs, kSpectrogramRows).segments;
                }));
    return 0;
}

int view(double minutes) {
    const int fs = 44100;
    // One minute makes 60 * 44100 = 2,646,000 frames, and twice as many floats because left and
    // right are interleaved.
    const auto frames = static_cast<std::size_t>(minutes * 60 * fs);
    std::vector<float> samples(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / fs;
        // Loudness swells between 0.2 and 1.0 every 7 seconds: 0.2 at t = 0, 1.0 at t = 3.5, 0.2
        // again at t = 7. This gives the envelope a shape that changes along the track, and the
        // factors 0.6 and 0.5 keep both channels below full scale.
        const double swell = 0.2 + 0.8 * std::fabs(std::sin(M_PI * t / 7));
        samples[2 * f] = static_cast<float>(0.6 * swell * std::sin(2 * M_PI * 220 * t));
        samples[2 * f + 1] = static_cast<float>(0.5 * swell * std::sin(2 * M_PI * 330 * t));
    }
    // QApplication keeps references to argc and argv, so they are locals that live as long as app.
    // The name is a writable array and the list ends in a null pointer, as in a real command line.
    int argc = 1;
    char name[] = "plot_bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Taken after QApplication is built, so Qt's start-up stays out of the envelope time.
    const auto t0 = Clock::now();
    PltTrackStruct state = plot_track_classic(SampleView(std::span<const float>(samples), 2), fs);
    const double envelope = since(t0);
    plot::TrackView v(state);
    v.resize(plot::Figure::kWidth, plot::Figure::kHeight);
    v.plot();
    std::printf("envelope_s %.4f\n", envelope);
    std::printf("first_draw_ms %.1f\n", v.last_plot_ms());
    const double total = state.tot_time;
    double worst = 0, worst_cpu = 0;
    // Runs one redraw and reports two times of different scope: wall is what the view recorded for
    // its last plot, while cpu covers the whole call on this thread, handlers included. Both
    // maxima are updated here, so the first draw above does not count towards the worst figures.
    auto step = [&](const char* what, const std::function<void()>& f) {
        const double c0 = cpu_now();
        f();
        const double cpu_ms = (cpu_now() - c0) * 1000.0;
        worst = std::max(worst, v.last_plot_ms());
        worst_cpu = std::max(worst_cpu, cpu_ms);
        std::printf("%s_ms wall %.1f cpu %.1f\n", what, v.last_plot_ms(), cpu_ms);
    };
    step("whole", [&] { v.plot(); });
    // Starts a third of the way in and spans 600 seconds, which fits inside the track only from 15
    // minutes up: 900 / 3 + 600 = 900.
    step("select_10min", [&] { state.on_select(total / 3, total / 3 + 600); });
    step("wheel", [&] { state.on_wheel(1); });
    step("wheel_back", [&] { state.on_wheel(-1); });
    step("zoom_out", [&] { state.on_right_press(); });
    // The steps share one state, so each starts from the range the previous one left. The two
    // zoom-outs below are named for the widths expected after this 3 second selection, so their
    // order matters.
    step("select_3s", [&] { state.on_select(100.0, 103.0); });
    step("zoom_out_6s", [&] { state.on_right_press(); });
    step("zoom_out_12s", [&] { state.on_right_press(); });
    // Selecting from 0 to the total returns to the full track directly, whatever range the
    // zoom-outs reached.
    step("whole_again", [&] { state.on_select(0.0, total); });
    std::printf("worst_ms wall %.1f cpu %.1f\n", worst, worst_cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "numbers") return numbers(argv[2]);
    if (mode == "view") return view(std::atof(argv[2]));
    return 2;
}
