// Files of known provenance, made with ffmpeg and sox in a folder: genuine
// wide-band hi-res, the same through a 44.1 or 48 kHz stage and back, 16-bit
// audio padded or dithered into 24 bits, lossy encodings decoded back into
// FLAC, quiet material with a natural roll-off, DSD. Shared by the verdict
// test and the accuracy benchmark; each case is a few seconds long.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "lookup/provenance/provenance.h"
#include "lookup/file/stream_info.h"
#include "common/process.h"

namespace provenancecases {

namespace fs = std::filesystem;

struct Case {
    std::string name;
    std::string verdict;                  // expected
    std::optional<int> upsampled_from_hz;  // expected (when upsampled and known)
    std::optional<int> lossy_cutoff_hz;    // the encoder's nominal low-pass, when lossy
};

inline void must(const std::vector<std::string>& argv) {
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    const common::process::Result r = common::process::run(argv, options);
    if (!r.ok()) throw std::runtime_error(argv[0] + " failed making a fixture: " + r.err.substr(0, 400));
}

inline std::vector<std::string> ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    return args;
}

// Pink noise kept below 40 kHz with tones up to 30 kHz, its level slowly
// swelling and fading like music, `seconds` long at `rate` in 24 bits.
inline void wide_band(const fs::path& out, int rate, double seconds) {
    const std::string r = std::to_string(rate), d = std::to_string(seconds);
    must(ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:a=0.3:seed=7:r=" + r + ":d=" + d, "-f", "lavfi", "-i",
                 "aevalsrc='0.15*sin(2*PI*440*t)+0.05*sin(2*PI*3000*t)+0.02*sin(2*PI*15000*t)+0.01*sin(2*PI*30000*t)':s=" + r +
                     ":d=" + d,
                 "-filter_complex",
                 "[0]lowpass=f=40000,lowpass=f=40000,aformat=channel_layouts=stereo[n];[1]aformat=channel_layouts=stereo[t];"
                 "[n][t]amix=inputs=2:normalize=0,volume='0.5+0.4*sin(2*PI*t/1.7)':eval=frame",
                 "-sample_fmt", "s32", out.string()}));
}

// Quiet material whose level falls 6 dB an octave above 3 kHz, as an old
// analogue master does, at 96 kHz in 24 bits.
inline void quiet_rolloff(const fs::path& out, double seconds) {
    const std::string d = std::to_string(seconds);
    must(ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:a=0.05:seed=3:r=96000:d=" + d, "-f", "lavfi", "-i",
                 "aevalsrc='0.02*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*t/3))':s=96000:d=" + d, "-filter_complex",
                 "[0]lowpass=f=3000:poles=1,aformat=channel_layouts=stereo[n];[1]aformat=channel_layouts=stereo[t];"
                 "[n][t]amix=inputs=2:normalize=0",
                 "-sample_fmt", "s32", out.string()}));
}

// Makes every case in `dir` (named <case>.flac, or .dsf) and returns the list.
inline std::vector<Case> make_cases(const fs::path& dir, double seconds = 4.0) {
    auto p = [&](std::string_view name) { return (dir / name).string(); };
    wide_band(p("src96.flac"), 96000, seconds);
    wide_band(p("src192.flac"), 192000, seconds);
    std::vector<Case> cases;

    // Genuine.
    fs::copy_file(p("src96.flac"), p("genuine-96k.flac"), fs::copy_options::overwrite_existing);
    fs::copy_file(p("src192.flac"), p("genuine-192k.flac"), fs::copy_options::overwrite_existing);
    must({"sox", p("src96.flac"), "-b", "16", p("genuine-cd-44k.flac"), "rate", "-v", "44100"});
    quiet_rolloff(p("genuine-quiet-rolloff-96k.flac"), seconds);
    // 16-bit audio brought to 24 bits with a little gain and TPDF dither at
    // the 24-bit level: the low bits are busy, so it is not 16-bit audio.
    must({"sox", p("src96.flac"), "-b", "16", p("mid16.wav")});
    must({"sox", p("mid16.wav"), "-b", "24", p("genuine-tpdf-24bit-96k.flac"), "vol", "0.98", "dither"});
    for (const char* n : {"genuine-96k", "genuine-192k", "genuine-cd-44k", "genuine-quiet-rolloff-96k", "genuine-tpdf-24bit-96k"})
        cases.push_back({n, "genuine", std::nullopt, std::nullopt});

    // Upsampled: down to 44.1 or 48 kHz and back up, with either resampler.
    must(ffmpeg({"-i", p("src96.flac"), "-ar", "44100", "-sample_fmt", "s32", p("down44-ff.flac")}));
    must(ffmpeg({"-i", p("down44-ff.flac"), "-ar", "96000", "-sample_fmt", "s32", p("upsampled-ffmpeg-44to96.flac")}));
    must({"sox", p("src96.flac"), "-b", "24", p("down44-sox.flac"), "rate", "44100"});
    must({"sox", p("down44-sox.flac"), "-b", "24", p("upsampled-sox-44to96.flac"), "rate", "96000"});
    must({"sox", p("src192.flac"), "-b", "24", p("down48-sox.flac"), "rate", "48000"});
    must({"sox", p("down48-sox.flac"), "-b", "24", p("upsampled-sox-48to192.flac"), "rate", "192000"});
    must(ffmpeg({"-i", p("src192.flac"), "-ar", "48000", "-sample_fmt", "s32", p("down48-ff.flac")}));
    must(ffmpeg({"-i", p("down48-ff.flac"), "-ar", "192000", "-sample_fmt", "s32", p("upsampled-ffmpeg-48to192.flac")}));
    // Through ffmpeg's soft default filter twice (down, then up), this
    // noise falls from 20 to 26 kHz with no edge to tell 22.05 from 24 kHz:
    // upsampled, from a rate the analysis may not name rightly.
    cases.push_back({"upsampled-ffmpeg-44to96", "upsampled", std::nullopt, std::nullopt});
    cases.push_back({"upsampled-sox-44to96", "upsampled", 44100, std::nullopt});
    cases.push_back({"upsampled-sox-48to192", "upsampled", 48000, std::nullopt});
    cases.push_back({"upsampled-ffmpeg-48to192", "upsampled", 48000, std::nullopt});

    // Padded: 16-bit audio stored in a 24-bit container.
    must({"sox", p("mid16.wav"), "-b", "24", p("padded-16in24-96k.flac")});
    cases.push_back({"padded-16in24-96k", "padded", std::nullopt, std::nullopt});

    // Lossy: encoded from the CD version, decoded back into FLAC at 44.1
    // kHz (16 bits) and at 96 kHz (24 bits). The nominal edge is where the
    // encoder's own low-pass for that bit rate begins: LAME's transition
    // band starts at 16538, 18671 and 20094 Hz for 128, 192 and 320 kbps;
    // ffmpeg's AAC codes spectral lines up to line 800 of 1024 at 128 kbps
    // (800 x 22050 / 1024 Hz); Opus keeps 20 kHz. An edge near 20 kHz alone
    // is what many masters show: on this loud wide-band noise, where 320
    // kbit/s leaves too few zeros in a granule for its grid to stand out,
    // with nothing more to tell, those stay unknown at 44.1 kHz, and at 96 kHz they are what they also
    // are, a 44.1 (MP3) or 48 kHz (Opus) decode upsampled (Opus's band ends
    // at 20 kHz, below both candidates' edges: its rate stays unsaid).
    struct Codec {
        std::string name, ext;
        std::vector<std::string> args;
        int cutoff;
        std::string verdict44 = "lossy", verdict96 = "lossy";
        std::optional<int> from96{};
    };
    const std::vector<Codec> codecs{
        {"mp3-128", "mp3", {"-c:a", "libmp3lame", "-b:a", "128k"}, 16538},
        {"mp3-192", "mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}, 18671},
        {"mp3-320", "mp3", {"-c:a", "libmp3lame", "-b:a", "320k"}, 20094, "unknown", "upsampled", 44100},
        {"aac-128", "m4a", {"-c:a", "aac", "-b:a", "128k"}, 17227},
        {"opus-128", "opus", {"-c:a", "libopus", "-b:a", "128k"}, 20000, "unknown", "upsampled", std::nullopt},
    };
    for (const Codec& c : codecs) {
        const std::string enc = p("enc-" + c.name + "." + c.ext);
        std::vector<std::string> args{"-i", p("genuine-cd-44k.flac")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(enc);
        must(ffmpeg(args));
        must(ffmpeg({"-i", enc, "-ar", "44100", "-sample_fmt", "s16", p("lossy-" + c.name + "-44k.flac")}));
        must(ffmpeg({"-i", enc, "-ar", "96000", "-sample_fmt", "s32", p("lossy-" + c.name + "-96k.flac")}));
        cases.push_back({"lossy-" + c.name + "-44k", c.verdict44, std::nullopt, c.cutoff});
        cases.push_back({"lossy-" + c.name + "-96k", c.verdict96, c.from96, c.cutoff});
    }
    // Opus decoded at its own 48 kHz keeps its frames' grid: the band above
    // 20 kHz is empty at their phase, and the edge is no longer alone.
    must(ffmpeg({"-i", p("enc-opus-128.opus"), "-sample_fmt", "s32", p("lossy-opus-128-48k.flac")}));
    cases.push_back({"lossy-opus-128-48k", "lossy", std::nullopt, 20000});
    return cases;
}

// Meters a file the way the lookup's native branch feeds it: every sample
// as decoded, integers left-aligned in 32 bits (here through ffmpeg).
inline lookup::Provenance judge_file(const fs::path& file) {
    const lookup::StreamInfo info = lookup::audio_info(file.string());
    if (!info.sample_rate || !info.channels || !info.bit_depth || !std::holds_alternative<long long>(*info.sample_rate))
        throw std::runtime_error("no stream facts for " + file.string());
    const int rate = static_cast<int>(std::get<long long>(*info.sample_rate)), channels = static_cast<int>(*info.channels);
    lookup::ProvenanceMeter meter({rate, channels, static_cast<int>(*info.bit_depth), false});
    std::string carry;
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    options.on_stdout = [&](std::string_view chunk) {
        carry.append(chunk);
        const std::size_t whole = carry.size() / (4 * static_cast<std::size_t>(channels)) * 4 * static_cast<std::size_t>(channels);
        std::vector<std::int32_t> samples(whole / 4);
        std::memcpy(samples.data(), carry.data(), whole);
        meter.feed(std::span<const std::int32_t>(samples));
        carry.erase(0, whole);
    };
    const common::process::Result r = common::process::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "s32le", "-acodec", "pcm_s32le", "-"}, options);
    if (!r.ok()) throw std::runtime_error("ffmpeg could not decode " + file.string() + ": " + r.err.substr(0, 400));
    return lookup::judge_provenance(meter);
}

}  // namespace provenancecases
