// Driver of the loudness benchmark.
//
//   loudness_bench cost FILE
//       decodes FILE to doubles in memory (timed: the in-process decode),
//       then runs each part of the loudness over them on this thread and
//       prints the processor seconds of each:
//         decode=D meter=M ebur128=E true_peak=T levels=L ebur128_true_peak=P
//       (meter: the whole loudness sink, as the pass runs it; ebur128:
//       libebur128's integrated loudness and range alone; ebur128_true_peak:
//       libebur128's own true-peak mode alone, for comparison)
//   loudness_bench figures FILE
//       prints "lufs=I lra=R true_peak=T" as the lookup gives them.
#include <ebur128.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lookup/measuring/loudness.h"
#include "lookup/measuring/sample_levels.h"
#include "lookup/measuring/true_peak.h"
#include "redudedid/decoding/decoder.h"

namespace dec = redudedid::decoding;

namespace {

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Keep : public dec::SampleSink {
public:
    void start(const dec::BlockFormat& f) override { format = f; }
    void consume(const dec::SampleBlock& b) override {
        const auto* x = static_cast<const double*>(b.data);
        samples.insert(samples.end(), x, x + b.frames * static_cast<std::size_t>(b.format.channels));
    }
    dec::BlockFormat format;
    std::vector<double> samples;
};

template <typename F>
double timed(F f) {
    const double start = cpu_now();
    f();
    return cpu_now() - start;
}

int cost(const std::string& path) {
    dec::Decoder decoder(path);
    Keep keep;
    dec::RunOptions options;
    options.decoder_threads = 1;
    const double decode = timed([&] { decoder.run({lookup::loudness_branch(keep)}, options); });
    const int rate = keep.format.sample_rate, channels = keep.format.channels;
    const std::size_t frames = keep.samples.size() / static_cast<std::size_t>(channels), block = 4608;
    const double* x = keep.samples.data();
    const double meter = timed([&] {
        lookup::LoudnessMeter m(rate);
        for (std::size_t at = 0; at < frames; at += block) m.add(x + at * channels, std::min(block, frames - at), channels, rate);
        (void)m.result();
    });
    const double ebur = timed([&] {
        ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA);
        for (std::size_t at = 0; at < frames; at += block) ebur128_add_frames_double(st, x + at * channels, std::min(block, frames - at));
        double v = 0;
        ebur128_loudness_global(st, &v);
        ebur128_loudness_range(st, &v);
        ebur128_destroy(&st);
    });
    const double true_peak = timed([&] {
        lookup::TruePeakMeter tp(rate, channels);
        for (std::size_t at = 0; at < frames; at += block) tp.add(x + at * channels, std::min(block, frames - at));
        (void)tp.peak();
    });
    const double levels = timed([&] {
        lookup::SampleLevels l;
        for (std::size_t at = 0; at < frames; at += block) l.add(x + at * channels, std::min(block, frames - at), channels);
        (void)l.rms_level();
    });
    const double ebur_tp = timed([&] {
        ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
        for (std::size_t at = 0; at < frames; at += block) ebur128_add_frames_double(st, x + at * channels, std::min(block, frames - at));
        ebur128_destroy(&st);
    });
    std::printf("decode=%.3f meter=%.3f ebur128=%.3f true_peak=%.3f levels=%.3f ebur128_true_peak=%.3f\n", decode, meter, ebur,
                true_peak, levels, ebur_tp);
    return 0;
}

int figures(const std::string& path) {
    const lookup::LoudnessInfo info = lookup::analyze_loudness(path);
    std::printf("lufs=%.1f lra=%.1f true_peak=%.1f\n", info.lufs.value_or(-999), info.lra.value_or(-999), info.true_peak.value_or(-999));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s cost FILE | figures FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    return mode == "cost" ? cost(argv[2]) : figures(argv[2]);
}
