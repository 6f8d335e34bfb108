// Runs threads: the decoder's branch threads under the meter.
//
// The meter's in-process decoding against the ffmpeg program it replaced:
// every format gives the same samples and so the same DR, peak and RMS as
// `ffmpeg -xerror -y -i F -b:a 16 -ar 44100 tmp.wav` read back; damaged and
// hostile files fail as they did, quickly; nothing leaks over many decodes;
// and the library call measures without the settings file or descriptors 0-2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "redudedid/measuring/audio_file_reader.h"
#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/compute_ovra.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/measuring/measure_file.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::TempDir;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// What the meter read before: ffmpeg's temporary WAV file.
bool read_through_ffmpeg(const fs::path& in, const fs::path& wav, AudioTrack& track) {
    const common::process::Result r = testsupport::run(
        {"ffmpeg", "-nostdin", "-xerror", "-y", "-i", in.string(), "-b:a", "16", "-ar", "44100", wav.string(),
         "-loglevel", "quiet"});
    if (!r.ok()) return false;
    return read_wav_file(wav.string(), track).empty();
}

bool same_samples(const SampleMatrix& a, const SampleMatrix& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols() || a.is_double() != b.is_double()) return false;
    return a.visit([&](const auto& ma) {
        return b.visit([&](const auto& mb) {
            if constexpr (std::is_same_v<decltype(ma), decltype(mb)>) return ma.data == mb.data;
            else return false;
        });
    });
}

// Three seconds of noise as FLAC at `path`; its bytes (empty on failure).
std::string noise_flac(const fs::path& path) {
    testsupport::Tone tone;
    tone.seconds = 3;
    tone.wave = "noise";
    return testsupport::synth(path, tone) ? testsupport::read_file(path) : std::string();
}

int count_entries(const char* dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

// Every format the meter reads (and AIFF, which only the decoder does): the
// very samples of the ffmpeg path, hence the same DR, peak and RMS.
TEST(MeterDecoding, EqualsTheFfmpegPath) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> encode;
        int rate;
    };
    // APE is missing: ffmpeg has no encoder for it and no APE encoder is packaged here.
    const std::vector<Case> cases = {
        {"s16.flac", {"-sample_fmt", "s16"}, 44100},
        {"s24.flac", {"-sample_fmt", "s32"}, 96000},
        {"tone.wav", {"-c:a", "pcm_s16le"}, 48000},
        {"tone.aiff", {"-c:a", "pcm_s24be"}, 48000},
        {"tone.mp3", {"-b:a", "192k"}, 44100},
        {"tone.ogg", {"-c:a", "libvorbis"}, 44100},
        {"tone.opus", {"-c:a", "libopus"}, 48000},
        {"tone.m4a", {"-c:a", "aac"}, 48000},
        {"tone.wv", {}, 88200},
    };
    testsupport::Tone tone;
    tone.seconds = 4;
    tone.wave = "noise";
    tone.amplitude = 0.7;
    std::vector<fs::path> files;
    for (const Case& c : cases) {
        tone.rate = c.rate;
        ASSERT_TRUE(testsupport::synth(dir / c.name, tone, c.encode)) << c.name;
        files.push_back(dir / c.name);
    }
    ASSERT_TRUE(testsupport::write_dsf(dir / "d.dsf", 3.0));
    ASSERT_TRUE(testsupport::write_dff(dir / "d.dff", 3.0));
    files.push_back(dir / "d.dsf");
    files.push_back(dir / "d.dff");

    for (const fs::path& f : files) {
        SCOPED_TRACE(f.filename().string());
        AudioTrack before;
        if (f.extension() == ".wav") {
            ASSERT_EQ(read_wav_file(f.string(), before), "");  // read directly then too
        } else {
            ASSERT_TRUE(read_through_ffmpeg(f, dir / "before.wav", before));
        }
        AudioTrack now;
        if (f.extension() == ".aiff") {
            decode_for_meter(f.string(), now);
        } else {
            ASSERT_TRUE(now.open(f.string()));
        }
        if (f.extension() != ".wav") {  // a WAV is read directly, keeping its rate
            EXPECT_EQ(now.Fs, 44100);
            EXPECT_EQ(now.sample_width, 2);
            EXPECT_TRUE(same_samples(now.Y, before.Y));
        }
        const OvraResult a = compute_ovra(before.Y, before.Fs);
        const OvraResult b = compute_ovra(now.Y, now.Fs);
        EXPECT_EQ(a.ovra, b.ovra);
        EXPECT_EQ(a.dB_peak, b.dB_peak);
        EXPECT_EQ(a.dB_rms, b.dB_rms);
    }
}

// Damaged and hostile files fail at once, as the ffmpeg path failed them,
// with the meter's "- fail - " line and nothing else.
TEST(MeterDecoding, DamagedAndHostileFilesFail) {
    TempDir dir;
    const std::string good = noise_flac(dir / "good.flac");
    ASSERT_FALSE(good.empty());

    testsupport::write_file(dir / "truncated.flac", good.substr(0, good.size() * 2 / 3));
    std::string noise(50000, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    testsupport::write_file(dir / "random.flac", noise);
    // STREAMINFO, then a block that claims 16 MiB of metadata in a small file.
    std::string huge = good.substr(0, 42);
    huge[4] = static_cast<char>(huge[4] & 0x7f);  // STREAMINFO is not the last block any more
    huge += std::string("\x82\xff\xff\xff", 4);    // last block: APPLICATION of 16777215 bytes
    huge += good.substr(42);
    testsupport::write_file(dir / "huge_meta.flac", huge);
    testsupport::write_file(dir / "zero.flac", "");
    fs::create_directory(dir / "folder.flac");
    ASSERT_EQ(::mkfifo((dir / "pipe.flac").c_str(), 0600), 0);

    for (const char* name : {"truncated.flac", "random.flac", "zero.flac"}) {
        AudioTrack old;
        EXPECT_FALSE(read_through_ffmpeg(dir / name, dir / "old.wav", old)) << name << " decoded by ffmpeg";
    }
    // The demuxer skips the claimed block and finds no frame after it; both
    // ways give the same (empty) track rather than an error.
    {
        AudioTrack old, now;
        const bool old_ok = read_through_ffmpeg(dir / "huge_meta.flac", dir / "old.wav", old);
        const auto t0 = std::chrono::steady_clock::now();
        metertest::capture([&] { return now.open((dir / "huge_meta.flac").string()) ? 1 : 0; });
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(!now.Y.empty() || now.channels > 0, old_ok);
        if (old_ok) {
            EXPECT_TRUE(same_samples(now.Y, old.Y));
        }
    }
    // The line carries the decoder's reason, with the file named by its base name.
    struct Case { const char* name; const char* reason; };  // reason: empty when it depends on FFmpeg
    const Case cases[] = {{"truncated.flac", ""},
                          {"random.flac", ""},
                          {"zero.flac", "empty file: zero.flac"},
                          {"folder.flac", "not a regular file: folder.flac"},
                          {"pipe.flac", "not a regular file: pipe.flac"}};
    for (const Case& k : cases) {
        const char* name = k.name;
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        const auto t0 = std::chrono::steady_clock::now();
        const auto c = metertest::capture([&] { return run_mp(path).fail ? 1 : 0; });
        EXPECT_EQ(c.status, 1);
        if (*k.reason) {
            EXPECT_EQ(c.err, "- fail - " + path + " (" + k.reason + ")\n");
        } else {
            EXPECT_THAT(c.err, StartsWith("- fail - " + path + " ("));
            EXPECT_THAT(c.err, EndsWith(")\n"));
            EXPECT_THAT(c.err, HasSubstr(name));
            EXPECT_EQ(std::count(c.err.begin(), c.err.end(), '\n'), 1);
            EXPECT_EQ(c.err.find(path, 9 + path.size()), std::string::npos) << "the path again inside the reason";
        }
        EXPECT_EQ(c.out, "");
        EXPECT_THROW(measure_file(path), MeasureError);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    }
}

// A thousand decodes (some of them failing) leave no descriptor and no thread behind.
TEST(MeterDecoding, NoDescriptorOrThreadLeaks) {
    TempDir dir;
    testsupport::Tone tone;
    tone.seconds = 0.3;
    ASSERT_TRUE(testsupport::synth(dir / "short.flac", tone));
    testsupport::write_file(dir / "bad.flac", "fLaC and then nothing useful at all");
    const std::string good = (dir / "short.flac").string(), bad = (dir / "bad.flac").string();
    measure_file(good);  // libraries loaded, once-only set-up done
    const int fds = count_entries("/proc/self/fd");
    const int threads = count_entries("/proc/self/task");
    int failures = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 9) {
            try {
                measure_file(bad);
            } catch (const MeasureError&) {
                ++failures;
            }
        } else {
            decoding::RunOptions opts;
            opts.branch_threads = i % 2 == 0;
            EXPECT_EQ(measure_file(good, opts).duration, "0:00");
        }
    }
    EXPECT_EQ(failures, 100);
    EXPECT_EQ(count_entries("/proc/self/fd"), fds);
    EXPECT_EQ(count_entries("/proc/self/task"), threads);
}

// The library call: the figures of `redudedid -f`, without the settings file,
// without a word on descriptors 1 and 2.
TEST(MeasureFile, SameFiguresQuietlyAndWithoutSettings) {
    TempDir dir, config;
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().string());
    testsupport::Tone tone;
    tone.seconds = 5;
    tone.wave = "noise";
    ASSERT_TRUE(testsupport::synth(dir / "a.flac", tone));
    const std::string path = (dir / "a.flac").string();

    DrMeasurement m;
    const auto quiet = metertest::capture([&] {
        m = measure_file(path);
        try {
            measure_file((dir / "missing.flac").string());
        } catch (const MeasureError&) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(fs::is_empty(config.path()));

    MeterTrackResult r;
    metertest::capture([&] {
        r = run_mp(path);
        return 0;
    });
    EXPECT_EQ(r.ovra, m.dr);
    EXPECT_EQ(r.dB_peak, m.dB_peak);
    EXPECT_EQ(r.dB_rms, m.dB_rms);
    EXPECT_EQ(r.duration, m.duration);
    EXPECT_EQ(r.sha1, m.sha1);
    EXPECT_EQ(m.duration, "0:05");

    // Samples already decoded, through the meter's branch of a shared pass.
    MeterSampleSink sink;
    decoding::Decoder d(path);
    d.run({meter_branch(sink)});
    const DrMeasurement shared = measure_samples(SampleMatrix(sink.take_matrix()), sink.sample_rate(), 0);
    EXPECT_EQ(shared.dr, m.dr);
    EXPECT_EQ(shared.sha1, m.sha1);

    EXPECT_THROW(measure_file((dir / "notes.txt").string()), MeasureError);
}

// Measured as the samples arrive (no track held) or on the whole matrix: the
// same figures and fingerprint, for a short track (every row hashed), a long
// one, a mono one and silence.
TEST(MeasureFile, StreamedEqualsTheWholeTrack) {
    TempDir dir;
    struct Case { const char* name; double seconds; int channels; const char* wave; };
    const Case cases[] = {{"short.flac", 1.5, 2, "noise"}, {"long.mp3", 9.0, 2, "noise"},
                          {"mono.ogg", 7.0, 1, "sine"},     {"quiet.flac", 4.0, 2, "silence"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Tone tone;
        tone.seconds = c.seconds;
        tone.channels = c.channels;
        tone.wave = c.wave;
        ASSERT_TRUE(testsupport::synth(dir / c.name, tone));
        const std::string path = (dir / c.name).string();
        const int code = AudioTrack::format_code(fs::path(path).extension().string());
        const DrMeasurement streamed = measure_file(path);
        AudioTrack track;
        decode_for_meter(path, track);
        const DrMeasurement whole = measure_samples(track.Y, track.Fs, code);
        EXPECT_EQ(streamed.dr, whole.dr);
        EXPECT_EQ(streamed.dB_peak, whole.dB_peak);
        if (std::isnan(whole.dB_rms)) {
            EXPECT_TRUE(std::isnan(streamed.dB_rms));
        } else {
            EXPECT_EQ(streamed.dB_rms, whole.dB_rms);
        }
        EXPECT_EQ(streamed.duration, whole.duration);
        EXPECT_EQ(streamed.seconds, whole.seconds);
        EXPECT_EQ(streamed.sha1, whole.sha1);
    }
}

// Bytes after the last FLAC frame that are no audio (an ID3v1 tag of an
// older tagger, an APE tag, zero padding) are passed over: the same figures
// as the file without them. A file cut inside its audio still fails.
TEST(MeterDecoding, TrailingDataAfterTheLastFrameIsNoAudio) {
    TempDir dir;
    const std::string good = noise_flac(dir / "good.flac");
    ASSERT_FALSE(good.empty());
    const auto pad = [](std::string s, std::size_t n) { return s.append(n - s.size(), '\0'); };
    const std::string id3v1 = "TAG" + pad("Song", 30) + pad("Artist", 30) + pad("Album", 30) + "1999" +
                              pad("Comment", 28) + std::string("\0\x01\x0c", 3);
    ASSERT_EQ(id3v1.size(), 128u);
    const auto ape_part = [](bool header) {
        std::string s = "APETAGEX";
        const unsigned char fields[] = {0xD0, 0x07, 0, 0, 45, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                        static_cast<unsigned char>(header ? 0xA0 : 0x80)};
        s.append(reinterpret_cast<const char*>(fields), sizeof fields);
        return s + std::string(8, '\0');
    };
    const std::string ape_item = std::string("\x05\0\0\0\0\0\0\0Title\0Hello", 19);
    const std::pair<const char*, std::string> cases[] = {
        {"id3v1.flac", good + id3v1},
        {"ape.flac", good + ape_part(true) + ape_item + ape_part(false)},
        {"zeros.flac", good + std::string(4096, '\0')},
    };
    const DrMeasurement expected = measure_file((dir / "good.flac").string());
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        testsupport::write_file(dir / name, bytes);
        const std::string path = (dir / name).string();
        const DrMeasurement m = measure_file(path);
        EXPECT_EQ(m.dr, expected.dr);
        EXPECT_EQ(m.dB_peak, expected.dB_peak);
        EXPECT_EQ(m.dB_rms, expected.dB_rms);
        EXPECT_EQ(m.sha1, expected.sha1);
        MeterTrackResult r;
        const auto c = metertest::capture([&] {
            r = run_mp(path);
            return 0;
        });
        EXPECT_FALSE(r.fail) << c.err;
        EXPECT_EQ(r.sha1, expected.sha1);
    }
    testsupport::write_file(dir / "cut.flac", good.substr(0, good.size() - 2000) + id3v1);
    EXPECT_THROW(measure_file((dir / "cut.flac").string()), MeasureError);
}

// The WAV files of every common kind are measured: those the meter reads
// itself keep their figures and rate; 24-bit, float and other extensible
// files go the way of the other formats (decoded at 44100 Hz).
TEST(MeterDecoding, EveryKindOfWavIsMeasured) {
    TempDir dir;
    testsupport::Tone tone;
    tone.seconds = 2;
    tone.rate = 48000;
    tone.amplitude = 0.5;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rate;  // of the track the meter measures
        bool stereo = true;  // the same tone in two channels: the same peak
    };
    const Case cases[] = {
        {"s16.wav", {"-c:a", "pcm_s16le"}, 48000},
        {"s32.wav", {"-c:a", "pcm_s32le"}, 48000},
        {"s24.wav", {"-c:a", "pcm_s24le"}, 44100},
        {"f32.wav", {"-c:a", "pcm_f32le"}, 44100},
        {"f64.wav", {"-c:a", "pcm_f64le"}, 44100},
        {"s24-surround.wav", {"-c:a", "pcm_s24le", "-ac", "6"}, 44100, false},
    };
    std::optional<double> peak;  // of the first, 16-bit file: every kind reads the same
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testsupport::synth(dir / c.name, tone, c.args));
        const std::string path = (dir / c.name).string();
        AudioTrack track;
        const auto opened = metertest::capture([&] { return track.open(path) ? 0 : 1; });
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_EQ(opened.err, "");
        EXPECT_EQ(track.Fs, c.rate);
        EXPECT_EQ(track.get_file_ext_code(), 6);
        const DrMeasurement m = measure_file(path);
        if (!peak) peak = m.dB_peak;
        if (c.stereo) {
            EXPECT_NEAR(m.dB_peak, *peak, 0.05);
        }
        MeterTrackResult r;
        metertest::capture([&] {
            r = run_mp(path);
            return 0;
        });
        EXPECT_FALSE(r.fail);
        EXPECT_EQ(r.ovra, m.dr);
    }
}
