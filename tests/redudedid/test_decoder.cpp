// Runs threads: the decoder's branch threads.
//
// The shared decoder against the ffmpeg and ffprobe programs it replaces:
// the samples of each branch byte for byte, the stream facts field by field,
// and the refusals of files that are not audio.
#include "redudedid/decoding/decoder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace redudedid::decoding;
using testsupport::TempDir;

namespace {

// Keeps every byte a branch delivers.
class CollectSink : public SampleSink {
public:
    // The counters are plain fields without locks. With branch threads on, the tests read them
    // only once run() has returned or thrown.
    void start(const BlockFormat& f) override {
        format = f;
        ++starts;
    }
    void consume(const SampleBlock& block) override {
        // Bytes per sample: 2 for s16, 8 for f64, and 4 for both s32 and f32.
        const std::size_t width = block.format.type == SampleType::s16 ? 2 : block.format.type == SampleType::f64 ? 8 : 4;
        // A frame holds one sample per channel, so the byte count needs the channel factor too.
        // The data is taken as one interleaved run.
        bytes.append(static_cast<const char*>(block.data), block.frames * block.format.channels * width);
        frames += block.frames;
        ++blocks;
    }
    void finish() override { ++finishes; }
    // Without a limit the sink takes everything. With one, it declines as soon as that many blocks
    // have arrived.
    bool wants_more() const override { return !limit || blocks < *limit; }

    std::string bytes;
    std::size_t frames = 0, blocks = 0;
    int starts = 0, finishes = 0;
    std::optional<std::size_t> limit;
    BlockFormat format;
};

// Raw samples as the ffmpeg program writes them for the same format constraints.
std::string ffmpeg_raw(const fs::path& in, const std::vector<std::string>& args) {
    // Each argument is its own element, so the space in "tone 16.flac" needs no quoting. The final
    // "-" added below sends the samples to standard output.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-i", in.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("-");
    const common::process::Result r = testsupport::run(argv);
    // A failure is recorded with ffmpeg's own message, but whatever came out is still returned, so
    // callers also check that it is not empty.
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

// Turns ffprobe's key=value lines into a map. The stream section is printed before the format
// section, and that order decides which of two equal keys keeps its plain name: "duration" is the
// stream's, "format.duration" the container's. A key found only in the format section, such as
// "size", stays without prefix.
std::map<std::string, std::string> ffprobe_fields(const fs::path& in) {
    const common::process::Result r = testsupport::run({"ffprobe", "-v", "quiet", "-of", "default=nw=1", "-show_format",
                                                "-show_streams", "-select_streams", "a:0", in.string()});
    EXPECT_TRUE(r.ok());
    std::map<std::string, std::string> fields;
    std::string section;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        // The last line may end without a newline; the position then jumps to the end of the text
        // so that the loop stops.
        const std::size_t nl = r.out.find('\n', pos);
        const std::string line = r.out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? r.out.size() : nl + 1;
        // Splits at the first equals sign, so a value may contain further ones.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        // Stream keys first, the format's (duration, bit_rate) under their own names.
        if (fields.count(key)) key = "format." + key;
        fields[key] = line.substr(eq + 1);
    }
    return fields;
}

// The audio files shared by the tests. Errors while making them are recorded as non-fatal
// failures, and construction goes on.
struct Fixtures {
    TempDir dir;
    fs::path flac16, flac24, six, mp3, dsf;
    Fixtures() {
        flac16 = dir / "tone 16.flac";
        flac24 = dir / "tone24.flac";
        six = dir / "six.flac";
        mp3 = dir / "tone.mp3";
        dsf = dir / "tone.dsf";
        // One description is changed step by step, so the order of the calls matters: each file
        // inherits whatever was set before it. The channel count, for example, has to go back to 2
        // after the six-channel file.
        testsupport::Tone tone;
        tone.seconds = 3.0;
        tone.rate = 48000;
        tone.wave = "noise";
        tone.amplitude = 0.4;
        // The tag names differ in case on purpose of the facts test, which looks them up exactly
        // as written here.
        EXPECT_TRUE(testsupport::synth(flac16, tone, {"-sample_fmt", "s16", "-metadata", "ALBUM=Second Album",
                                                      "-metadata", "artist=Somebody"}));
        tone.rate = 96000;
        // FLAC has 24 significant bits here, carried in 32-bit samples; the facts test expects
        // "s32 (24 bit)".
        EXPECT_TRUE(testsupport::synth(flac24, tone, {"-sample_fmt", "s32"}));
        tone.rate = 44100;
        tone.channels = 6;
        EXPECT_TRUE(testsupport::synth(six, tone, {"-sample_fmt", "s16"}));
        tone.channels = 2;
        tone.wave = "sine";
        EXPECT_TRUE(testsupport::synth(mp3, tone, {}));
        EXPECT_TRUE(testsupport::write_dsf(dsf, 1.0, 2, 2822400, {}, 5000.0));
    }
};

// Built on first use and then kept for the whole run, so tests must treat these files as read-only
// and put altered copies in a folder of their own.
const Fixtures& fixtures() {
    static Fixtures f;
    return f;
}

// Decodes the file in a fresh pass with a single branch and returns its bytes. Any sink already
// set in the branch is replaced by the local one, so callers can leave it out.
std::string run_branch(const fs::path& file, Branch branch, RunOptions opts = {}) {
    CollectSink sink;
    branch.sink = &sink;
    Decoder d(file.string());
    d.run({branch}, opts);
    EXPECT_EQ(sink.finishes, 1);
    return sink.bytes;
}

// The kind of the DecodeError that `run` throws; none when it throws none.
template <typename Run>
std::optional<DecodeError::Kind> failure_kind(Run run) {
    // Only DecodeError is turned into a value. Any other exception passes through and fails the
    // test that called.
    try {
        run();
    } catch (const DecodeError& e) {
        return e.kind();
    }
    return std::nullopt;
}

}  // namespace

// Each branch delivers what the ffmpeg program writes for the same command line.
TEST(Decoder, BranchesEqualTheFfmpegProgram) {
    const auto& fx = fixtures();
    struct Case {
        const char* name;
        fs::path file;
        Branch branch;
        std::vector<std::string> ffmpeg_args;
    };
    // The fingerprinter's resampler settings, as fpcalc hands them to FFmpeg.
    const std::string fp_options = "filter_size=16:phase_shift=8:linear_interp=1:cutoff=0.8";
    const FormatRequest fingerprint{SampleType::s16, 11025, true, fp_options};
    // The same option string goes to ffmpeg's filter and to the branch, so both resamplers run
    // with identical settings.
    const std::vector<std::string> fingerprint_args = {"-af", "aresample=osr=11025:ochl=mono:osf=s16:" + fp_options,
                                                       "-f", "s16le"};
    // Each row pairs a format request with the ffmpeg arguments that mean the same. A rate of 0 or
    // none given keeps the stream's own rate, matching a command line without -ar.
    const std::vector<Case> cases = {
        {"s16 44100", fx.flac16, {{SampleType::s16, 44100}}, {"-ar", "44100", "-f", "s16le"}},
        {"s16 44100 from 24 bit", fx.flac24, {{SampleType::s16, 44100}}, {"-ar", "44100", "-f", "s16le"}},
        {"s16 44100 as decoded", fx.six, {{SampleType::s16, 44100}}, {"-f", "s16le"}},
        {"s16 44100 from planar floats", fx.mp3, {{SampleType::s16, 44100}}, {"-ar", "44100", "-f", "s16le"}},
        {"f32 mono 8000", fx.flac16, {{SampleType::f32, 8000, true}}, {"-ac", "1", "-ar", "8000", "-f", "f32le"}},
        {"f32 mono 44100 from six channels", fx.six, {{SampleType::f32, 44100, true}},
         {"-ac", "1", "-ar", "44100", "-f", "f32le"}},
        {"f32 mono at the stream's rate", fx.flac24, {{SampleType::f32, 0, true}}, {"-ac", "1", "-f", "f32le"}},
        {"f32 mono 192000 from DSD", fx.dsf, {{SampleType::f32, 192000, true}},
         {"-ac", "1", "-ar", "192000", "-f", "f32le"}},
        {"fingerprint", fx.flac16, {fingerprint}, fingerprint_args},
        {"fingerprint from 96 kHz", fx.flac24, {fingerprint}, fingerprint_args},
        {"fingerprint from planar floats", fx.mp3, {fingerprint}, fingerprint_args},
        {"native s32", fx.flac24, {{SampleType::s32}}, {"-f", "s32le"}},
        {"native f32", fx.flac16, {{SampleType::f32}}, {"-f", "f32le"}},
        {"native f64 from planar floats", fx.mp3, {{SampleType::f64}}, {"-f", "f64le"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = ffmpeg_raw(c.file, c.ffmpeg_args);
        // Two empty results would compare equal and prove nothing.
        ASSERT_FALSE(expected.empty());
        // Branch threads may change the timing but not a single byte, so both modes are held to
        // the same ffmpeg output.
        for (bool threads : {false, true}) {
            RunOptions opts;
            opts.branch_threads = threads;
            const std::string got = run_branch(c.file, c.branch, opts);
            EXPECT_EQ(got.size(), expected.size()) << "threads " << threads;
            // Compared as a truth value, so a mismatch reports the sizes and the thread mode
            // without printing the raw samples.
            EXPECT_TRUE(got == expected) << "threads " << threads;
        }
    }
}

// Several branches of one pass each get their own complete stream, also on threads.
TEST(Decoder, SeveralBranchesInOnePass) {
    const auto& fx = fixtures();
    for (bool threads : {false, true}) {
        CollectSink a, b, c;
        Decoder d(fx.flac16.string());
        RunOptions opts;
        opts.branch_threads = threads;
        d.run({{{SampleType::s16, 44100}, &a}, {{SampleType::f32, 8000, true}, &b}, {{SampleType::f64}, &c}}, opts);
        EXPECT_EQ(a.format.sample_rate, 44100);
        EXPECT_EQ(a.format.type, SampleType::s16);
        // The source runs at 48 kHz for three seconds, and exactly 132300 frames must come out at
        // 44.1 kHz. Samples still held in the resampler at the end would be missed here.
        EXPECT_EQ(a.frames, 3u * 44100u);
        EXPECT_EQ(b.format.channels, 1);
        EXPECT_EQ(b.frames, 3u * 8000u);
        EXPECT_EQ(c.format.type, SampleType::f64);
        EXPECT_EQ(c.format.channels, 2);
        // No rate was requested, so this branch keeps the stream's 48000 Hz while the other two
        // are resampled in the same pass.
        EXPECT_EQ(c.frames, 3u * 48000u);
        for (const CollectSink* s : {&a, &b, &c}) {
            EXPECT_EQ(s->starts, 1);
            EXPECT_EQ(s->finishes, 1);
        }
    }
}

// A sink that has had enough ends the pass early; the others see the whole stream.
TEST(Decoder, SinkThatHasEnoughStopsBeingFed) {
    for (bool threads : {false, true}) {
        CollectSink few, all;
        few.limit = 2;
        Decoder d(fixtures().flac16.string());
        RunOptions opts;
        opts.branch_threads = threads;
        d.run({{{SampleType::f32}, &few}, {{SampleType::f32}, &all}}, opts);
        // Exactly the limit: no further block may arrive after wants_more() has turned false, in
        // either thread mode.
        EXPECT_EQ(few.blocks, 2u);
        // Having enough is a normal end, so finish() is still called, unlike after a stop.
        EXPECT_EQ(few.finishes, 1);
        EXPECT_EQ(all.frames, 3u * 48000u);
    }
}

TEST(Decoder, ProgressRisesToOneAndStopEndsThePass) {
    std::vector<double> shares;
    RunOptions opts;
    // Collects each reported share of the pass so that order and end value can be checked
    // afterwards.
    opts.progress = [&](double s) { shares.push_back(s); };
    run_branch(fixtures().flac16, {}, opts);
    // With fewer reports the check for rising order would say little.
    ASSERT_GE(shares.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);

    for (bool threads : {false, true}) {
        std::stop_source stop;
        RunOptions o;
        o.branch_threads = threads;
        o.stop = stop.get_token();
        o.progress = [&](double s) {
            // The stop is requested from inside the progress callback, part-way through the pass,
            // and reaches the decoder through the token in the options.
            if (s > 0.3) stop.request_stop();
        };
        CollectSink sink;
        Decoder d(fixtures().flac16.string());
        try {
            d.run({{{SampleType::f32}, &sink}}, o);
            // Reached only if run() returns normally, which would make a stopped pass look
            // complete.
            ADD_FAILURE() << "a stopped pass must throw";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.kind(), DecodeError::Kind::stopped);
            EXPECT_STREQ(e.what(), "stopped");
        }
        // A stopped pass leaves the sink unfinished, so a sink can tell a cut stream from a
        // complete one.
        EXPECT_EQ(sink.finishes, 0);
        EXPECT_LT(sink.frames, 3u * 48000u);
    }
}

// The facts are the ones ffprobe reports for the same file.
TEST(Decoder, FactsEqualFfprobe) {
    for (const fs::path& file : {fixtures().flac16, fixtures().flac24}) {
        SCOPED_TRACE(file.filename().string());
        const auto probe = ffprobe_fields(file);
        Decoder d(file.string());
        const StreamFacts& f = d.facts();
        EXPECT_EQ(f.format_name, probe.at("format_name"));
        EXPECT_EQ(f.codec_name, probe.at("codec_name"));
        EXPECT_EQ(f.sample_fmt, probe.at("sample_fmt"));
        EXPECT_EQ(std::to_string(f.sample_rate), probe.at("sample_rate"));
        EXPECT_EQ(std::to_string(f.channels), probe.at("channels"));
        EXPECT_EQ(f.channel_layout, probe.at("channel_layout"));
        EXPECT_EQ(std::to_string(f.bits_per_sample), probe.at("bits_per_sample"));
        EXPECT_EQ(std::to_string(f.bits_per_raw_sample), probe.at("bits_per_raw_sample"));
        // These facts are optional and are dereferenced below, so the test has to end here if one
        // is absent.
        ASSERT_TRUE(f.duration && f.size && f.bit_rate && f.stream_duration);
        char buf[64];
        // ffprobe prints durations with six decimals, and "%f" gives the same text, so the
        // comparison can be exact.
        std::snprintf(buf, sizeof buf, "%f", *f.duration);
        EXPECT_EQ(buf, probe.at("format.duration"));
        std::snprintf(buf, sizeof buf, "%f", *f.stream_duration);
        EXPECT_EQ(buf, probe.at("duration"));
        EXPECT_EQ(std::to_string(*f.size), probe.at("size"));
        EXPECT_EQ(std::to_string(*f.bit_rate), probe.at("format.bit_rate"));
        // The FLAC stream states no bit rate of its own. The fact is then empty where ffprobe
        // prints "N/A"; only the container's rate is known.
        EXPECT_FALSE(f.stream_bit_rate);
        EXPECT_EQ(probe.at("bit_rate"), "N/A");
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix.
        EXPECT_EQ(f.codec_summary.rfind("flac, ", 0), 0u) << f.codec_summary;
    }
    const Decoder tagged(fixtures().flac16.string());
    const StreamFacts& f = tagged.facts();
    EXPECT_NE(std::find(f.tags.begin(), f.tags.end(), std::pair<std::string, std::string>{"ALBUM", "Second Album"}),
              f.tags.end());
    EXPECT_NE(std::find(f.tags.begin(), f.tags.end(), std::pair<std::string, std::string>{"artist", "Somebody"}),
              f.tags.end());
    EXPECT_EQ(Decoder(fixtures().flac24.string()).facts().codec_summary, "flac, 96000 Hz, stereo, s32 (24 bit)");
}

// Files that are no audio are refused when opened, at once; a damaged stream
// fails its pass.
TEST(Decoder, RefusesWhatIsNotAudio) {
    TempDir dir;
    fs::create_directory(dir / "folder.flac");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The
    // decoder must therefore refuse it without such a wait.
    ASSERT_EQ(::mkfifo((dir / "pipe.flac").c_str(), 0600), 0);
    testsupport::write_file(dir / "empty.flac", "");
    std::string noise(20000, '\0');
    // Computed from the index, so the bytes look irregular but are the same in every run.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    testsupport::write_file(dir / "noise.flac", noise);
    // The link leads to the pipe, so the refusal has to go by the target and not by the link
    // itself.
    fs::create_symlink(dir / "pipe.flac", dir / "link.flac");
    using Kind = DecodeError::Kind;
    for (const auto& [name, kind] : std::vector<std::pair<std::string, Kind>>{{"folder.flac", Kind::not_regular},
                                                                              {"pipe.flac", Kind::not_regular},
                                                                              {"empty.flac", Kind::empty},
                                                                              {"link.flac", Kind::not_regular},
                                                                              {"missing.flac", Kind::missing}}) {
        SCOPED_TRACE(name);
        const auto t0 = std::chrono::steady_clock::now();
        const fs::path path = dir / name;  // clang 14 lets no lambda capture a structured binding
        // Nothing is run here: the constructor alone must throw.
        EXPECT_EQ(failure_kind([&] { Decoder(path.string()); }), kind);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
    // Bytes that only the extension calls FLAC: the probe gives a stream of
    // no known format (as ffprobe does), the decoding pass fails (as ffmpeg did).
    {
        CollectSink sink;
        // Opening must succeed this time. An exception here would escape and fail the test, as
        // only the pass is wrapped in failure_kind.
        Decoder d((dir / "noise.flac").string());
        EXPECT_EQ(d.facts().channels, 0);
        EXPECT_EQ(failure_kind([&] { d.run({{{SampleType::s16, 44100}, &sink}}); }), Kind::unknown_format);
        EXPECT_EQ(sink.starts, 0);
    }

    const std::string whole = testsupport::read_file(fixtures().flac16);
    // The beginning of the file stays whole, so it opens as FLAC and the damage shows only once
    // the pass reaches the cut.
    testsupport::write_file(dir / "cut.flac", whole.substr(0, whole.size() / 2 + 1234));
    CollectSink sink;
    Decoder d((dir / "cut.flac").string());
    EXPECT_EQ(failure_kind([&] { d.run({{{SampleType::s16}, &sink}}); }), Kind::damaged);
}

TEST(Decoder, UnknownResamplerOptionsAreADecodeError) {
    CollectSink sink;
    Decoder d(fixtures().flac16.string());
    // The option string is not examined when the file is opened. The error comes from run(), and
    // before the sink has been started.
    EXPECT_EQ(failure_kind([&] { d.run({{{SampleType::f32, 8000, true, "no_such_option=1"}, &sink}}); }),
              DecodeError::Kind::internal);
    EXPECT_EQ(sink.starts, 0);
}
