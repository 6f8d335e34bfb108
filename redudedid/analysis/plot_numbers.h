// The numbers behind the meter's plots, computed without drawing anything:
// level histograms, the dynamic vivacity curve, the per-column amplitude
// distribution, the spectrogram and the time-axis labels. The plot windows
// only turn these values into pixels.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "redudedid/measuring/sample_view.h"

namespace redudedid {

// Bar heights and the bins+1 edges of a histogram.
struct Histogram {
    std::vector<double> heights;
    std::vector<double> edges;
};

// Equal-width bins from the smallest to the largest value (value ± 0.5 when
// all are equal); each bin half-open but the last, which holds its upper edge.
// Heights are densities: count / (values × bin width), so the bars' area is 1.
// No values give empty heights and edges.
Histogram density_histogram(std::span<const double> values, int bins);

// Short-term RMS levels of a track in dB and their statistics.
struct RmsLevels {
    std::vector<double> levels_db;  // one per block, the last block possibly empty
    double mean = 0.0;
    double std_dev = 0.0;  // population deviation
    double max_rms = 0.0;  // loudest block, dB
    double peak = 0.0;     // largest absolute sample, dB
};

// Blocks of whole part of (rate × block_duration) frames, the last one holding
// the remainder (possibly nothing, then at 2^-16); each block's level is the mean
// of its channels' RMS. Absent when there are fewer than three blocks.
std::optional<RmsLevels> rms_levels(const SampleView& samples, int rate, double block_duration = 0.2);

// The channels mixed to one signal: per frame the sum over the channels divided by their number.
std::vector<double> mono_mix(const SampleView& samples);
// density_histogram of that mix, computed without keeping the mix.
Histogram mono_mix_histogram(const SampleView& samples, int bins);

// Per-second crest factors (20·log10(largest sample / RMS)) of every channel.
struct Vivacity {
    std::size_t channels = 0;
    std::vector<double> times;   // block start, seconds: 0, 1, 2, ...
    std::vector<double> values;  // blocks × channels, row-major; 0 for near-silent blocks
    std::vector<double> mean;    // per channel over the kept blocks (NaN when none is kept)
    std::vector<double> std_dev; // per channel, population
    double max_value = 0.0;      // largest value of all blocks and channels
    double value(std::size_t block, std::size_t channel) const { return values[block * channels + channel]; }
};
Vivacity dynamic_vivacity_numbers(const SampleView& samples, int rate);

// Seconds of track per column of the amplitude distribution.
double f_utime(double seconds);

// Per-column amplitude distribution of each channel: for every column of
// `column_samples` samples, the count of samples per amplitude bin, divided
// by the column's largest count.
struct AmplitudeDistribution {
    double unit = 0.0;                // seconds per column
    std::size_t column_samples = 0;   // samples per column
    std::size_t columns = 0;          // column bins K; the image spans 0..K
    std::size_t amplitude_bins = 500;
    struct Channel {
        double amp_min = 0.0;         // smallest and largest amplitude edge
        double amp_max = 0.0;
        std::vector<float> values;    // columns × amplitude_bins, row-major, each row's maximum 1
    };
    std::vector<Channel> channels;
};
// `unit` 0 chooses it with f_utime.
AmplitudeDistribution amplitude_distribution(const SampleView& samples, int rate, double unit = 0.0,
                                             std::size_t amplitude_bins = 500);

// Short-time power spectral density of each channel in dB: segments of `rate`
// samples with a Hann window and 128 samples of overlap, one-sided, per hertz.
struct Spectrogram {
    std::size_t segments = 0;
    std::size_t bins = 0;               // frequency rows kept
    double bin_hz = 0.0;                // width of a frequency row in Hz
    std::vector<double> times;          // segment centres, seconds
    std::vector<std::vector<float>> db; // per channel: segments × bins, row-major
};
// `max_bins` > 0 merges neighbouring frequency bins (mean power) so that at most
// that many rows remain; 0 keeps every bin (rate / 2 + 1 of them).
Spectrogram spectrogram_numbers(const SampleView& samples, int rate, std::size_t max_bins = 0);

// Tick labels of time axes: "mm:ss", or "mm:ss.mmm" with milliseconds.
class MyTimeFormatter {
public:
    explicit MyTimeFormatter(double utime = 1.0, bool milli_sec = false) : utime_(utime), milli_sec_(milli_sec) {}
    std::string operator()(double x) const;

private:
    double utime_;
    bool milli_sec_;
};

}  // namespace redudedid
