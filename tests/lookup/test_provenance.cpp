// Provenance of a stream: effective bits and bandwidth on synthetic buffers,
// and the verdict over files made with ffmpeg and sox.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

#include "lookup/provenance/provenance.h"
#include "lookup/measuring/provenance_sink.h"
#include "lookup/provenance/provenance_text.h"
#include "tests/lookup/provenance_cases.h"
#include "tests/support/test_support.h"

namespace {

using lookup::Provenance;
using lookup::ProvenanceMeter;

// Noise whose spectrum follows `gain(f)` (0 outside the content), made with
// one inverse transform over the whole length so that it has no seams.
std::vector<float> shaped_noise(int rate, double seconds, const std::function<double(double)>& gain, unsigned noise_id = 1) {
    const auto n = static_cast<std::size_t>(rate * seconds) & ~std::size_t{1};
    std::vector<double> out(n);
    fftw_complex* spectrum = fftw_alloc_complex(n / 2 + 1);
    std::mt19937 rng(noise_id);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double g = k == 0 ? 0.0 : gain(static_cast<double>(k) * rate / static_cast<double>(n)), ph = phase(rng);
        spectrum[k][0] = g * std::cos(ph);
        spectrum[k][1] = g * std::sin(ph);
    }
    fftw_plan plan = fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum, out.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    double peak = 0;
    for (double v : out) peak = std::max(peak, std::abs(v));
    std::vector<float> mono(n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = static_cast<float>(out[i] / peak * 0.5);
    return mono;
}

// Left-aligned `bits`-bit integers of mono samples, as the decoder delivers them.
std::vector<std::int32_t> quantise(const std::vector<float>& x, int bits) {
    std::vector<std::int32_t> q(x.size());
    const double scale = std::ldexp(1.0, bits - 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        q[i] = static_cast<std::int32_t>(std::lround(x[i] * scale)) * static_cast<std::int32_t>(1u << (32 - bits));
    return q;
}

auto band(double lo, double hi) {
    return [lo, hi](double f) { return f >= lo && f <= hi ? 1.0 : 0.0; };
}

TEST(ProvenanceBits, EffectiveBitsFromZeroLowBitsAndGrid) {
    struct Row { std::uint32_t all_or, gcd; int expected; };
    const Row rows[] = {
        {0xFFFFFF00u, 256u, 24},       // 24-bit audio in 32-bit words
        {0xFFFF0000u, 65536u, 16},     // 16-bit audio
        {0xFFFF0100u, 256u, 24},       // one sample used the 24th bit
        {0xFFFFFF00u, 3u * 65536u, 15}, // a grid of 3 x the 16-bit step: fewer levels than 16 bits
        {0u, 0u, 0},                   // digital silence says nothing
        {0x80000000u, 0x80000000u, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(lookup::effective_bits(r.all_or, r.gcd, 32), r.expected) << std::hex << r.all_or;
}

TEST(ProvenanceBits, MeterFindsPaddingPerChannelAndIgnoresDither) {
    // Content to 23.5 kHz: no low-pass below Nyquist to find.
    const std::vector<float> x = shaped_noise(48000, 1.0, band(20, 23500));
    auto stereo = [](const std::vector<std::int32_t>& l, const std::vector<std::int32_t>& r) {
        std::vector<std::int32_t> s(2 * l.size());
        for (std::size_t i = 0; i < l.size(); ++i) s[2 * i] = l[i], s[2 * i + 1] = r[i];
        return s;
    };
    const auto q16 = quantise(x, 16), q24 = quantise(x, 24);
    std::vector<std::int32_t> silent(x.size(), 0), dithered(q16);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> tpdf(-255, 255);
    for (auto& v : dithered) v += (tpdf(rng) + tpdf(rng)) / 2 * 256;

    struct Row { const char* what; std::vector<std::int32_t> left, right; int effective; std::string verdict; };
    const Row rows[] = {
        {"16 bits in a 24-bit container", q16, q16, 16, "padded"},
        {"the richer channel counts", q16, q24, 24, "genuine"},
        {"one silent channel", silent, q16, 16, "padded"},
        {"16-bit audio with dither at the 24-bit level", dithered, dithered, 24, "genuine"},
    };
    for (const Row& r : rows) {
        ProvenanceMeter meter({48000, 2, 24, false});
        const auto s = stereo(r.left, r.right);
        meter.feed(std::span<const std::int32_t>(s));
        const Provenance p = lookup::judge_provenance(meter);
        EXPECT_EQ(p.container_bits, 24) << r.what;
        EXPECT_EQ(p.effective_bits, r.effective) << r.what;
        EXPECT_EQ(p.verdict, r.verdict) << r.what;
    }
}

// The measured bandwidth of mono 24-bit noise shaped by `gain`.
int bandwidth_of(int rate, const std::function<double(double)>& gain, double seconds = 3.0,
                 const std::function<void(std::vector<float>&)>& change = {}) {
    std::vector<float> x = shaped_noise(rate, seconds, gain);
    if (change) change(x);
    ProvenanceMeter meter({rate, 1, 24, false});
    const auto q = quantise(x, 24);
    // Blocks of odd sizes, as a decoder hands them over.
    for (std::size_t at = 0; at < q.size();) {
        const std::size_t n = std::min<std::size_t>(q.size() - at, 1153);
        meter.feed(std::span<const std::int32_t>(q.data() + at, n));
        at += n;
    }
    return lookup::real_bandwidth_hz(meter.spectrum(), 24);
}

TEST(ProvenanceBandwidth, SyntheticSpectra) {
    struct Row { const char* what; int rate; std::function<double(double)> gain; int expected; };
    const Row rows[] = {
        {"brick wall at 16 kHz, 44.1 kHz", 44100, band(20, 16000), 16000},
        {"brick wall at 22.05 kHz, 96 kHz", 96000, band(20, 22050), 22050},
        {"content to 40 kHz, 192 kHz", 192000, band(20, 40000), 40000},
        // Falls 6 dB an octave from 1 kHz: 35 dB down at 48 kHz, still content.
        {"slow natural roll-off", 96000, [](double f) { return f < 20 ? 0.0 : 1.0 / std::max(1.0, f / 1000.0); }, 47000},
        // Noise-shaped dither: flat content to 20 kHz, then a floor rising
        // towards Nyquist that stays far below the music.
        {"shaped floor above the music", 96000,
         [](double f) { return f < 20 ? 0.0 : f <= 20000 ? 1.0 : 1e-4 * f / 48000.0; }, 20000},
    };
    for (const Row& r : rows) EXPECT_NEAR(bandwidth_of(r.rate, r.gain), r.expected, 500) << r.what;
}

TEST(ProvenanceBandwidth, SilenceDoesNotDragTheAverage) {
    // Half the file digital silence, then the music fades in: the average
    // over the sounding part stays.
    const int bw = bandwidth_of(96000, band(20, 30000), 3.0, [](std::vector<float>& x) {
        const std::size_t half = x.size() / 2, fade = 96000 / 50;
        std::fill(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(half), 0.0f);
        for (std::size_t i = 0; i < fade; ++i)
            x[half + i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fade));
    });
    EXPECT_NEAR(bw, 30000, 500);
    // All silence: nothing to judge.
    ProvenanceMeter meter({96000, 2, 24, false});
    const std::vector<std::int32_t> zeros(2 * 96000 * 2, 0);
    meter.feed(std::span<const std::int32_t>(zeros));
    const Provenance p = lookup::judge_provenance(meter);
    EXPECT_EQ(p.verdict, "unknown");
    EXPECT_EQ(p.confidence, 0);
    EXPECT_EQ(p.effective_bits, 24);
}

TEST(ProvenanceDsd, NoiseHumpAndPcmMasterEdge) {
    // The PCM conversion of DSD64 (352.8 kHz): audio, then the modulator's
    // noise rising from about 40 kHz.
    auto hump = [](double f) { return f > 40000 ? 3e-2 * std::pow(f / 40000.0, 3.0) : 0.0; };
    struct Row { const char* what; std::function<double(double)> audio; std::string verdict; std::optional<int> from; };
    const Row rows[] = {
        {"wide-band audio into the noise", [](double f) { return f >= 20 && f <= 45000 ? 1.0 / (1.0 + f * f / 4e6) : 0.0; }, "genuine", std::nullopt},
        {"a 44.1 kHz master's brick wall below the noise", band(20, 21000), "upsampled", 44100},
    };
    for (const Row& r : rows) {
        const auto audio = r.audio;
        const std::vector<float> x = shaped_noise(352800, 1.5, [&](double f) { return audio(f) + hump(f); });
        ProvenanceMeter meter({352800, 1, 1, true});
        meter.feed(std::span<const float>(x));
        const Provenance p = lookup::judge_provenance(meter);
        EXPECT_EQ(p.container_bits, 1) << r.what;
        EXPECT_EQ(p.effective_bits, 1) << r.what;
        EXPECT_EQ(p.verdict, r.verdict) << r.what;
        EXPECT_EQ(p.upsampled_from_hz, r.from) << r.what;
    }
}

// Each case of known provenance, made at test time, gets its verdict; the
// source rate of upsampled files is found and a lossy encoder's cut-off
// lies within 500 Hz of its nominal low-pass.
TEST(ProvenanceVerdict, FilesOfKnownProvenance) {
    const testsupport::TempDir dir;
    const auto cases = provenancecases::make_cases(dir.path(), 4.0);
    for (const auto& c : cases) {
        const Provenance p = provenancecases::judge_file(dir / (c.name + ".flac"));
        EXPECT_EQ(p.verdict, c.verdict) << c.name;
        if (c.verdict == "upsampled") {
            ASSERT_TRUE(p.upsampled_from_hz) << c.name;
            if (c.upsampled_from_hz) {
                EXPECT_EQ(p.upsampled_from_hz, c.upsampled_from_hz) << c.name;
            }
        }
        if (c.lossy_cutoff_hz) {
            ASSERT_TRUE(p.lossy_cutoff_hz) << c.name;
            EXPECT_NEAR(*p.lossy_cutoff_hz, *c.lossy_cutoff_hz, 500) << c.name;
        } else {
            EXPECT_FALSE(p.lossy_cutoff_hz) << c.name;
        }
        if (c.verdict != "unknown") {
            EXPECT_GE(p.confidence, 50) << c.name;
        }
        EXPECT_LE(p.confidence, 100) << c.name;
        // Every verdict says what decided it.
        EXPECT_FALSE(p.evidence.empty()) << c.name;
        EXPECT_EQ(p.analysis_version, lookup::kProvenanceAnalysisVersion);
    }
}

TEST(ProvenanceText, LineAndBadge) {
    EXPECT_EQ(lookup::khz_text(44100), "44.1");
    EXPECT_EQ(lookup::khz_text(96000), "96");
    EXPECT_EQ(lookup::khz_text(20006), "20");
    EXPECT_EQ(lookup::provenance_line({24, 24, 21448, 44100, std::nullopt, "upsampled", 92}),
              "sobremuestreado desde 44.1 kHz — 24 de 24 bits efectivos, ancho de banda 21.4 kHz (confianza 92 %)");
    EXPECT_EQ(lookup::provenance_line({16, 16, 16614, std::nullopt, 16614, "lossy", 75}).substr(0, 40),
              "origen con pérdida (corte en ~16.6 kHz)");
    struct Row { Provenance p; long long rate; std::optional<std::string> badge; };
    const Row rows[] = {
        {{24, 24, 45062, std::nullopt, std::nullopt, "genuine", 90}, 96000, "Hi-res real"},
        {{16, 16, 21562, std::nullopt, std::nullopt, "genuine", 75}, 44100, std::nullopt},  // CD: nothing to claim
        {{24, 24, 21448, 44100, std::nullopt, "upsampled", 92}, 96000, "Posible upsampling"},
        {{24, 24, 16602, 44100, 16602, "lossy", 75}, 96000, "Posible origen con pérdida"},
        {{24, 16, 45062, std::nullopt, std::nullopt, "padded", 98}, 96000, "16 bits efectivos"},
        {{1, 1, 30000, std::nullopt, std::nullopt, "genuine", 75}, 0, "Hi-res real"},
        {{1, 1, 21000, 44100, std::nullopt, "upsampled", 80}, 0, "Posible upsampling"},
        {{24, 24, 0, std::nullopt, std::nullopt, "unknown", 0}, 96000, std::nullopt},
    };
    for (const Row& r : rows) {
        const auto badge = lookup::provenance_badge(r.p, r.rate);
        ASSERT_EQ(badge.has_value(), r.badge.has_value()) << r.p.verdict;
        if (!badge) continue;
        EXPECT_EQ(badge->text, *r.badge);
        EXPECT_NE(badge->explanation.find("Confianza: " + std::to_string(r.p.confidence) + " %."), std::string::npos);
    }
}

// The sink of the decoding pass: the native branch's type follows the
// stream, and its blocks reach the meter.
TEST(ProvenanceSink, NativeBranchFeedsTheMeter) {
    namespace dec = redudedid::decoding;
    dec::StreamFacts flac;
    flac.codec_name = "flac";
    flac.sample_fmt = "s32";
    flac.sample_rate = 48000;
    flac.channels = 1;
    flac.bits_per_raw_sample = 24;
    lookup::ProvenanceSink sink(flac);
    const dec::Branch branch = sink.branch();
    EXPECT_EQ(branch.format, (dec::FormatRequest{dec::SampleType::s32}));
    EXPECT_EQ(branch.sink, &sink);
    EXPECT_FALSE(sink.result());  // nothing decoded yet

    const auto q16 = quantise(shaped_noise(48000, 1.0, band(20, 23500)), 16);
    const dec::BlockFormat format{dec::SampleType::s32, 48000, 1};
    sink.start(format);
    for (std::size_t at = 0; at < q16.size(); at += 4608)
        sink.consume({q16.data() + at, std::min<std::size_t>(4608, q16.size() - at), format});
    sink.finish();
    ASSERT_TRUE(sink.result());
    EXPECT_EQ(sink.result()->verdict, "padded");
    EXPECT_EQ(sink.result()->effective_bits, 16);

    dec::StreamFacts dsd;
    dsd.codec_name = "dsd_lsbf_planar";
    dsd.sample_fmt = "fltp";
    dsd.sample_rate = 352800;
    dsd.channels = 2;
    EXPECT_EQ(lookup::ProvenanceSink(dsd).branch().format.type, dec::SampleType::f32);
    EXPECT_EQ(lookup::provenance_stream_of(dsd).container_bits, 1);
    EXPECT_TRUE(lookup::provenance_stream_of(dsd).dsd);
    dec::StreamFacts wav16;
    wav16.sample_fmt = "s16";
    EXPECT_EQ(lookup::provenance_stream_of(wav16).container_bits, 16);
}

// A lossy format decodes to floats of 32 bits: that is no bit depth of the
// file's, and its verdict is the format itself, told as such everywhere.
TEST(ProvenanceSink, LossyFormatHasNoBitDepth) {
    namespace dec = redudedid::decoding;
    dec::StreamFacts mp3;
    mp3.codec_name = "mp3float";
    mp3.sample_fmt = "fltp";
    mp3.sample_rate = 44100;
    mp3.channels = 1;
    EXPECT_TRUE(lookup::provenance_stream_of(mp3).lossy_format);
    EXPECT_EQ(lookup::provenance_stream_of(mp3).container_bits, 0);
    lookup::ProvenanceSink sink(mp3);
    const std::vector<float> samples = shaped_noise(44100, 2.0, band(20, 16000));
    const dec::BlockFormat format{dec::SampleType::f32, 44100, 1};
    sink.start(format);
    for (std::size_t at = 0; at < samples.size(); at += 4608)
        sink.consume({samples.data() + at, std::min<std::size_t>(4608, samples.size() - at), format});
    sink.finish();
    ASSERT_TRUE(sink.result());
    const Provenance p = *sink.result();
    EXPECT_EQ(p.verdict, "lossy");
    EXPECT_EQ(p.container_bits, 0);
    EXPECT_EQ(p.effective_bits, 0);
    EXPECT_NEAR(p.bandwidth_hz, 16000, 1500);
    const std::string line = lookup::provenance_line(p);
    EXPECT_EQ(line.rfind("formato con pérdida — ancho de banda ", 0), 0u) << line;
    EXPECT_EQ(line.find("bits"), std::string::npos) << line;
    EXPECT_FALSE(lookup::provenance_badge(p, 44100));       // the file line already says MP3
    EXPECT_FALSE(lookup::provenance_resolution(p, 44100));  // nor is a resolution promised
}

}  // namespace
