#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "lookup/measuring/file_pass.h"
#include "lookup/measuring/images.h"
#include "lookup/measuring/magma.h"
#include "tests/support/test_support.h"

namespace {

using lookup::Image;

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
    std::array<int, 4> at(int x, int y) const {
        std::array<int, 4> px{0, 0, 0, 255};
        for (int c = 0; c < channels; ++c) px[c] = pixels[(static_cast<size_t>(y) * width + x) * channels + c];
        return px;
    }
};

// Decodes PNG bytes back to pixels, keeping the file's own colour type.
Decoded decode(const std::string& png_bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png_bytes.data(), png_bytes.size())) return {};
    Decoded d;
    d.channels = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 4 : 3;
    image.format = d.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    d.width = static_cast<int>(image.width);
    d.height = static_cast<int>(image.height);
    d.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) return {};
    return d;
}

const std::array<int, 4> kBackground{22, 33, 62, 255}, kLoud{233, 69, 96, 255}, kMid{241, 250, 140, 255},
    kQuiet{124, 131, 253, 255}, kCentre{42, 42, 74, 180};

TEST(Waveform, ColumnsOfAThreeMinuteSignalAndAFullScaleStroke) {
    // 1 440 000 samples: 800 columns of 1800; only column 5 reaches +-1.
    std::vector<float> samples(1'440'000, 0.0f);
    samples[5 * 1800] = 1.0f;
    samples[5 * 1800 + 1799] = -1.0f;
    samples[6 * 1800 - 1 + 1] = 0.5f;  // first sample of column 6
    Decoded d = decode(lookup::encode_png(lookup::render_waveform(samples, 800, 120)));
    ASSERT_EQ(d.width, 800);
    ASSERT_EQ(d.height, 120);
    ASSERT_EQ(d.channels, 4);
    for (int y = 0; y < 120; ++y) {
        const auto expected = y == 60 ? kCentre : (y >= 3 && y <= 117) ? kLoud : kBackground;
        EXPECT_EQ(d.at(5, y), expected) << "row " << y;
    }
    // Column 6: from 0.5 (row 60 - 28.5 -> 31) down to 0, in the quiet colour.
    EXPECT_EQ(d.at(6, 30), kBackground);
    EXPECT_EQ(d.at(6, 31), kQuiet);
    EXPECT_EQ(d.at(6, 59), kQuiet);
    EXPECT_EQ(d.at(6, 61), kBackground);
}

TEST(Waveform, StrokeColourFollowsTheColumnAmplitude) {
    struct Case {
        float peak;
        std::array<int, 4> colour;
    };
    for (const Case& c : {Case{0.96f, kLoud}, Case{-0.99f, kLoud}, Case{0.95f, kMid}, Case{0.71f, kMid},
                          Case{-0.8f, kMid}, Case{0.7f, kQuiet}, Case{0.1f, kQuiet}}) {
        std::vector<float> samples(4, 0.0f);
        samples[1] = c.peak;
        Decoded d = decode(lookup::encode_png(lookup::render_waveform(samples, 2, 120)));
        const int row = c.peak > 0 ? 58 : 62;
        EXPECT_EQ(d.at(0, row), c.colour) << c.peak;
        EXPECT_EQ(d.at(1, row), kBackground) << c.peak;
    }
}

TEST(Waveform, SilenceLeavesOnlyTheCentreLineAndShortInputNothing) {
    std::vector<float> silence(8000, 0.0f);
    Image image = lookup::render_waveform(silence, 800, 120);
    Decoded d = decode(lookup::encode_png(image));
    ASSERT_EQ(d.width, 800);
    for (int y = 0; y < 120; ++y)
        for (int x : {0, 399, 799}) EXPECT_EQ(d.at(x, y), y == 60 ? kCentre : kBackground) << x << "," << y;
    EXPECT_EQ(lookup::render_waveform(std::vector<float>(799, 0.1f), 800, 120).width, 0);
    EXPECT_EQ(lookup::encode_png(lookup::render_waveform({}, 800, 120)), "");
}

std::vector<float> sine(size_t n, double freq, double amplitude = 0.5) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / 44100));
    return s;
}

std::array<int, 4> magma_px(int index) {
    auto c = lookup::magma_table()[static_cast<size_t>(index)];
    return {c.r, c.g, c.b, 255};
}

TEST(Spectrogram, SilenceIsTheBrightestEntryEverywhere) {
    Decoded d = decode(lookup::encode_png(lookup::render_spectrogram(std::vector<float>(44100, 0.0f), 800, 200).image));
    ASSERT_EQ(d.width, 800);
    ASSERT_EQ(d.height, 200);
    ASSERT_EQ(d.channels, 3);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 800; x += 53) ASSERT_EQ(d.at(x, y), magma_px(255)) << x << "," << y;
}

TEST(Spectrogram, SegmentCountAndTooShortInput) {
    EXPECT_EQ(lookup::render_spectrogram(sine(4095, 1000), 800, 200).image.width, 0);
    EXPECT_FALSE(lookup::render_spectrogram(sine(4095, 1000), 800, 200).db_range);
    // Exactly one segment: every column reads the same input column.
    Image one = lookup::render_spectrogram(sine(4096, 1000), 800, 200).image;
    ASSERT_EQ(one.width, 800);
    for (int y = 0; y < 200; ++y)
        for (int x = 1; x < 800; ++x)
            ASSERT_EQ(one.pixels[(y * 800 + x) * 3], one.pixels[(y * 800) * 3]) << x << "," << y;
}

TEST(Spectrogram, AToneIsABrightRowAtItsFrequencyLowOnesAtTheBottom) {
    for (double freq : {1000.0, 15000.0}) {
        Decoded d = decode(lookup::encode_png(lookup::render_spectrogram(sine(44100, freq), 100, 200).image));
        ASSERT_EQ(d.height, 200);
        int brightest = -1, best = -1;
        for (int y = 0; y < 200; ++y) {
            int sum = d.at(50, y)[0] + d.at(50, y)[1] + d.at(50, y)[2];
            if (sum > best) best = sum, brightest = y;
        }
        // Row r shows bin 2047 - r * 2047 / 199.
        const double bin = freq / (44100.0 / 4096);
        const double row = (2047 - bin) * 199 / 2047;
        EXPECT_NEAR(brightest, row, 1.5) << freq;
    }
}

TEST(Spectrogram, NonFiniteSamplesGiveNoPicture) {
    auto s = sine(8192, 1000);
    s[5000] = std::nanf("");
    EXPECT_EQ(lookup::render_spectrogram(s, 800, 200).image.width, 0);
    EXPECT_FALSE(lookup::render_spectrogram(s, 800, 200).db_range);
}

// Tones that fit a whole number of cycles in every 4096-sample segment
// leave one bin at full strength (and its two neighbours at a quarter of
// its power) under the periodic Hann window, and nothing elsewhere. Such a
// bin's density is A² (Σw)² ÷ (2 · 44100 · Σw²) with Σw = 2048 and
// Σw² = 1536 for 4096 points: A² · 0.030960, or 20 log10 A - 15.092 dB.
// Twelve tones fill more than the top 0.5 % of the 2049 bins, so the high
// level is that of one tone; the low one is the -100 dB floor.
TEST(Spectrogram, LevelsOfTheColourMapEndsForTonesOfKnownLevel) {
    struct Case {
        double amplitude;
        double high_db;
    };
    for (const Case c : {Case{1.0 / 12, -36.676}, Case{0.5 / 12, -42.696}, Case{0.1 / 12, -56.676}}) {
        std::vector<float> s(44100 * 2, 0.0f);
        for (int k = 0; k < 12; ++k) {
            const double bin = 40 + 150 * k;  // 430 Hz ... 18.2 kHz, well apart
            for (size_t i = 0; i < s.size(); ++i)
                s[i] += static_cast<float>(c.amplitude * std::sin(2 * std::numbers::pi * bin * static_cast<double>(i) / 4096));
        }
        const lookup::SpectrogramImage drawn = lookup::render_spectrogram(s, 800, 200);
        ASSERT_TRUE(drawn.db_range) << c.amplitude;
        EXPECT_NEAR(drawn.db_range->high, c.high_db, 0.01) << c.amplitude;
        EXPECT_NEAR(drawn.db_range->low, -100.0, 0.01) << c.amplitude;
    }
}

TEST(Spectrogram, SilenceSpansTheSixtyDecibelsUnderItsFloor) {
    const lookup::SpectrogramImage drawn = lookup::render_spectrogram(std::vector<float>(44100, 0.0f), 800, 200);
    ASSERT_TRUE(drawn.db_range);
    // The floor is 1e-10 as a float: -100 dB to within a millionth.
    EXPECT_NEAR(drawn.db_range->high, -100.0, 1e-6);
    EXPECT_NEAR(drawn.db_range->low, -160.0, 1e-6);
}

TEST(Pictures, FromFiles) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "mono-44100-sine.flac", {.seconds = 1.0, .channels = 1}));
    ASSERT_TRUE(testsupport::synth(dir / "stereo-44100-short.flac", {.seconds = 0.05}));
    testsupport::write_file(dir / "notes.flac", "not audio\n");

    const std::string ok = (dir / "mono-44100-sine.flac").string();
    Decoded wave = decode(lookup::generate_waveform(ok));
    EXPECT_EQ(wave.width, 800);
    EXPECT_EQ(wave.height, 120);
    // Amplitude 0.5: rows 31 (60 - 28.5) to 88.
    EXPECT_EQ(wave.at(400, 29), kBackground);
    EXPECT_EQ(wave.at(400, 32), kQuiet);
    EXPECT_EQ(wave.at(400, 87), kQuiet);
    EXPECT_EQ(wave.at(400, 90), kBackground);
    Decoded spectro = decode(lookup::generate_spectrogram(ok, 400, 100));
    EXPECT_EQ(spectro.width, 400);
    EXPECT_EQ(spectro.height, 100);

    // 0.05 s: 400 samples at 8000 Hz are too few columns; 2205 at 44100 too few for a segment.
    EXPECT_EQ(lookup::generate_waveform((dir / "stereo-44100-short.flac").string()), "");
    EXPECT_EQ(lookup::generate_spectrogram((dir / "stereo-44100-short.flac").string()), "");
    for (const char* bad : {"notes.flac", "missing.flac"}) {
        EXPECT_EQ(lookup::generate_waveform((dir / bad).string()), "");
        EXPECT_EQ(lookup::generate_spectrogram((dir / bad).string()), "");
    }
}

// The samples `ffmpeg -ac 1 -ar RATE -f f32le` wrote: what the pictures
// were drawn from before the lookup decoded in process.
std::vector<float> ffmpeg_mono(const std::filesystem::path& file, int rate) {
    auto run = testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-ac", "1", "-ar",
                                 std::to_string(rate), "-f", "f32le", "-acodec", "pcm_f32le", "-"});
    std::vector<float> samples(run.out.size() / 4);
    std::memcpy(samples.data(), run.out.data(), samples.size() * 4);
    return samples;
}

TEST(Pictures, IdenticalToTheFfmpegPipeRendering) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "flac16.flac", {.seconds = 3.0, .wave = "noise"}, {"-sample_fmt", "s16"}));
    ASSERT_TRUE(testsupport::synth(dir / "flac24 96k.flac", {.seconds = 2.0, .rate = 96000, .freq = 3000},
                                   {"-sample_fmt", "s32"}));
    ASSERT_TRUE(testsupport::synth(dir / "pcm24.wav", {.seconds = 2.0, .rate = 48000, .channels = 1},
                                   {"-c:a", "pcm_s24le"}));
    ASSERT_TRUE(testsupport::synth(dir / "lossy.mp3", {.seconds = 2.0, .freq = 440}));
    ASSERT_TRUE(testsupport::write_dsf(dir / "tone.dsf", 1.0));
    ASSERT_TRUE(testsupport::write_dff(dir / "tone.dff", 1.0));
    for (const char* name : {"flac16.flac", "flac24 96k.flac", "pcm24.wav", "lossy.mp3", "tone.dsf", "tone.dff"}) {
        const auto file = dir / name;
        const std::string wave = lookup::generate_waveform(file.string());
        ASSERT_FALSE(wave.empty()) << name;
        EXPECT_EQ(wave, lookup::encode_png(lookup::render_waveform(ffmpeg_mono(file, 8000), 800, 120))) << name;
        const std::string spectro = lookup::generate_spectrogram(file.string());
        ASSERT_FALSE(spectro.empty()) << name;
        EXPECT_EQ(spectro, lookup::encode_png(lookup::render_spectrogram(ffmpeg_mono(file, 44100), 800, 200).image))
            << name;
    }
}


// A signal whose loudness and spectrum change along the file: a rising
// tone, swelling and fading, over a little noise.
std::vector<float> changing_signal(size_t n, double rate) {
    std::vector<float> s(n);
    std::uint32_t seed = 12345;
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        phase += 2 * std::numbers::pi * (200 + 15000 * t) / rate;
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.01;
        s[i] = static_cast<float>(0.9 * std::sin(std::numbers::pi * t) * std::sin(phase) + noise);
    }
    return s;
}

// Feeds a sink as a decoder would, in blocks of uneven size.
void feed(redudedid::decoding::SampleSink& sink, const std::vector<float>& samples, int rate) {
    redudedid::decoding::BlockFormat format{redudedid::decoding::SampleType::f32, rate, 1};
    sink.start(format);
    for (size_t at = 0, block = 1000; at < samples.size(); at += block, block = block * 7 % 9000 + 500) {
        const size_t n = std::min(block, samples.size() - at);
        sink.consume({samples.data() + at, n, format});
    }
    sink.finish();
}

// Largest difference of one colour value between two pictures of one size,
// and the mean difference (0 to 255).
std::pair<int, double> difference(const Decoded& a, const Decoded& b) {
    int largest = 0;
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int here = std::abs(a.pixels[i] - b.pixels[i]);
        largest = std::max(largest, here);
        sum += here;
    }
    return {largest, sum / static_cast<double>(a.pixels.size())};
}

// The pictures are made as the samples arrive, with columns as wide as the
// declared length asks: exactly the whole-signal picture when the length
// was right, and close to it when it was wrong or not declared (columns
// read from neighbours up to a stride away: the noise floor's speckle
// differs, the tone and the levels stay).
TEST(Pictures, StreamedAsTheDeclaredLengthSays) {
    struct Case {
        const char* name;
        std::optional<double> declared_share;  // of the true length
        bool identical;
        double mean_difference;  // most, per colour value
    };
    const double seconds = 95.3;
    for (const Case c : {Case{"as declared", 1.0, true, 0}, Case{"a little short", 0.9999, false, 4},
                         Case{"a tenth short", 0.9, false, 6}, Case{"half as long again", 1.5, false, 14},
                         Case{"none", std::nullopt, false, 20}}) {
        std::optional<double> declared;
        if (c.declared_share) declared = seconds * *c.declared_share;

        const auto at_8k = changing_signal(static_cast<size_t>(seconds * 8000), 8000);
        lookup::WaveformSink wave(800, 120, declared);
        feed(wave, at_8k, 8000);
        const Decoded whole_wave = decode(lookup::encode_png(lookup::render_waveform(at_8k, 800, 120)));
        const Decoded streamed_wave = decode(wave.png());
        ASSERT_EQ(streamed_wave.width, 800) << c.name;
        const auto [wave_largest, wave_mean] = difference(whole_wave, streamed_wave);
        if (c.identical) {
            EXPECT_EQ(wave_largest, 0) << c.name;
        }
        EXPECT_LE(wave_mean, c.mean_difference) << c.name;

        const auto at_44k = changing_signal(static_cast<size_t>(seconds * 44100), 44100);
        lookup::SpectrogramSink spectro(800, 200, declared);
        feed(spectro, at_44k, 44100);
        const lookup::SpectrogramImage whole = lookup::render_spectrogram(at_44k, 800, 200);
        const lookup::SpectrogramPicture streamed = spectro.picture();
        ASSERT_TRUE(streamed.db_range) << c.name;
        EXPECT_NEAR(streamed.db_range->low, whole.db_range->low, 0.051) << c.name;
        EXPECT_NEAR(streamed.db_range->high, whole.db_range->high, 0.051) << c.name;
        EXPECT_EQ(streamed.rate, 44100) << c.name;
        const auto [largest, mean] = difference(decode(lookup::encode_png(whole.image)), decode(streamed.png));
        if (c.identical) {
            EXPECT_EQ(largest, 0) << c.name;
        }
        EXPECT_LE(mean, c.mean_difference) << c.name;
    }
}

// The spectrogram of a faster stream reaches half its rate: a 30.1 kHz
// tone in a 96 kHz signal is a bright row 30.1/48 of the way up.
TEST(Spectrogram, AFasterStreamReachesHalfItsRate) {
    const int rate = 96000;
    std::vector<float> s(static_cast<size_t>(rate) * 3);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 30100 * static_cast<double>(i) / rate));
    lookup::SpectrogramSink sink(100, 200, 3.0);
    feed(sink, s, rate);
    const lookup::SpectrogramPicture picture = sink.picture();
    EXPECT_EQ(picture.rate, 96000);
    const Decoded d = decode(picture.png);
    ASSERT_EQ(d.height, 200);
    int brightest = -1, best = -1;
    for (int y = 0; y < 200; ++y) {
        const int sum = d.at(50, y)[0] + d.at(50, y)[1] + d.at(50, y)[2];
        if (sum > best) best = sum, brightest = y;
    }
    const double bin = 30100 / (96000.0 / 4096);
    EXPECT_NEAR(brightest, (2047 - bin) * 199 / 2047, 1.5);
}

// The decoding pass draws the whole band of a faster stream beside the
// 44.1 kHz picture, from the same samples; not for the others.
TEST(Pictures, TheDecodingPassDrawsTheWholeBandOfAFasterStream) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "96k.flac", {.seconds = 2.0, .rate = 96000, .freq = 30100}, {"-sample_fmt", "s32"}));
    ASSERT_TRUE(testsupport::synth(dir / "44k.flac", {.seconds = 2.0, .freq = 3000}));
    ASSERT_TRUE(testsupport::write_dsf(dir / "tone.dsf", 1.0));
    lookup::FilePassOptions options;
    options.fingerprint = false;
    options.provenance = false;
    struct Case {
        const char* name;
        std::optional<double> rate;
    };
    for (const Case c : {Case{"96k.flac", 96000}, Case{"44k.flac", std::nullopt}, Case{"tone.dsf", 192000}}) {
        const lookup::MeasuredFile m = lookup::measure_file((dir / c.name).string(), options);
        EXPECT_FALSE(m.measurements.spectrogram.empty()) << c.name;
        EXPECT_EQ(m.measurements.spectrogram_full_band_rate, c.rate) << c.name;
        EXPECT_EQ(m.measurements.spectrogram_full_band.empty(), !c.rate) << c.name;
        EXPECT_EQ(m.measurements.spectrogram_full_band_db_range.has_value(), c.rate.has_value()) << c.name;
        if (!c.rate) continue;
        const Decoded d = decode(m.measurements.spectrogram_full_band);
        EXPECT_EQ(d.width, 800) << c.name;
        EXPECT_EQ(d.height, 200) << c.name;
    }
}

TEST(Spectrogram, WholeBandBranchOnlyForStreamsAbove48kHz) {
    struct Case {
        const char* codec;
        int rate;
        std::optional<redudedid::decoding::FormatRequest> request;
    };
    using redudedid::decoding::SampleType;
    const redudedid::decoding::FormatRequest own{SampleType::f32, 0, true}, dsd{SampleType::f32, 192000, true};
    for (const Case& c : {Case{"flac", 44100, std::nullopt}, Case{"flac", 48000, std::nullopt}, Case{"flac", 88200, own},
                          Case{"pcm_s24le", 192000, own}, Case{"dsd_lsbf_planar", 352800, dsd},
                          Case{"dsd_msbf", 705600, dsd}}) {
        redudedid::decoding::StreamFacts facts;
        facts.codec_name = c.codec;
        facts.sample_rate = c.rate;
        EXPECT_EQ(lookup::full_band_request(facts), c.request) << c.codec << " " << c.rate;
    }
}

}  // namespace
