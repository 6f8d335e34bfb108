/*
 * Turns a decoded stream of interleaved doubles into rounded loudness figures. Blocks enter
 * through `consume`, which checks their type and passes them to `add`; that feeds the sample
 * levels, the true peak meter and the gated meter side by side. After the pass, `result` has the
 * figures printed as texts and reads them back through `loudness_of`, so rounding works on decimal
 * digits. The meters must exist before samples reach them: `start` makes them, or else the first
 * `add`. Without either, every figure stays empty.
 */
#include "lookup/measuring/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lookup {

namespace dec = redudedid::decoding;

namespace {

// An infinity prints as "-inf" or "inf", which `round_decimal_1` turns down; that is how a silent
// file ends the reading in `loudness_of`.
std::string printed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}  // namespace

LoudnessMeter::LoudnessMeter(int stream_rate) : stream_rate_(stream_rate) {}
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::open(int rate, int channels) {
    if (rate <= 0 || channels <= 0) throw dec::DecodeError(dec::DecodeError::Kind::internal, "the loudness needs a rate and channels");
    stream_rate_ = rate;
    channels_ = channels;
    gated_ = std::make_unique<GatedLoudness>(rate, channels);
    true_peak_ = std::make_unique<TruePeakMeter>(rate, channels);
}

void LoudnessMeter::start(const dec::BlockFormat& format) { open(format.sample_rate, format.channels); }

void LoudnessMeter::consume(const dec::SampleBlock& block) {
    // The cast below is valid for doubles only, the type `loudness_branch` asks for.
    if (block.format.type != dec::SampleType::f64) throw dec::DecodeError(dec::DecodeError::Kind::internal, "the loudness needs the samples as doubles");
    add(static_cast<const double*>(block.data), block.frames, block.format.channels, block.format.sample_rate);
}

void LoudnessMeter::add(const double* x, std::size_t frames, int channels, int rate) {
    // Opening comes before the channel check, so on a first call `channels_` already equals
    // `channels` and the check passes.
    if (!gated_) open(rate, channels);
    if (channels != channels_) throw dec::DecodeError(dec::DecodeError::Kind::damaged, "the channel count changed within the stream");
    if (frames == 0) return;
    levels_.add(x, frames, channels);
    true_peak_->add(x, frames);
    gated_->add(x, frames);
}

LoudnessTexts LoudnessMeter::texts() const {
    LoudnessTexts t;
    if (!gated_) return t;
    // Without one block above the absolute gate (silence, under 400 ms)
    // there is no loudness: shown at the gate, as meters show silence.
    const auto lufs = gated_->integrated();
    // Silence prints as "-70.000000" and reads back as -70.0, so it does not stop `loudness_of` at
    // its first figure.
    t.lufs = printed(lufs && std::isfinite(*lufs) ? std::max(*lufs, LoudnessBlocks::kLowestLufs) : LoudnessBlocks::kLowestLufs);
    if (const double lra = gated_->range(); std::isfinite(lra)) t.lra = printed(lra);
    // A peak of 0.5 gives -6.020600; a peak of 0 gives "-inf".
    t.true_peak = printed(20.0 * std::log10(true_peak_->peak()));
    t.sample_peak = levels_.peak_level();
    t.rms = levels_.rms_level();
    return t;
}

LoudnessInfo LoudnessMeter::result() const {
    LoudnessInfo info = loudness_of(texts(), stream_rate_);
    if (gated_) info.blocks = gated_->blocks();
    return info;
}

dec::Branch loudness_branch(dec::SampleSink& sink) {
    dec::Branch b;
    b.format.type = dec::SampleType::f64;
    // Only the address is handed over, so the sink has to outlive the pass.
    b.sink = &sink;
    return b;
}

LoudnessInfo loudness_of(const LoudnessTexts& texts, int stream_rate) {
    LoudnessInfo info;
    // A figure that is missing stays empty; one that is there but not a
    // finite number ends the reading.
    auto read = [](const std::optional<std::string>& text, std::optional<double>& out) {
        if (!text) return true;
        out = round_decimal_1(*text);
        return out.has_value();
    };
    // Read outside the chain, so an early return below still carries the range.
    if (texts.lra) info.lra = round_decimal_1(*texts.lra);
    if (!read(texts.lufs, info.lufs)) return info;
    if (!read(texts.true_peak, info.true_peak)) return info;
    std::optional<double> sample_peak;
    if (!read(texts.sample_peak, sample_peak)) return info;
    // Compared after rounding: at 192000 Hz a true peak of -0.4 and a sample peak of -0.2 give
    // -0.2.
    if (stream_rate >= kTruePeakRate && info.true_peak && sample_peak)
        info.true_peak = std::max(*info.true_peak, *sample_peak);
    info.peak_dbfs = sample_peak;
    read(texts.rms, info.rms_db);
    return info;
}

LoudnessInfo analyze_loudness(const std::string& path) {
    dec::Decoder decoder(path);
    LoudnessMeter meter(decoder.facts().sample_rate);
    decoder.run({loudness_branch(meter)});
    return meter.result();
}

// Rounds on the characters because a value such as 0.35 has no exact binary form, so a tie could
// not be recognised in a double.
std::optional<double> round_decimal_1(std::string_view text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    auto all_digits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // Turns down "inf", "nan", exponents, a bare sign and a bare dot; ".5" and "5." pass.
    if (!all_digits(whole) || !all_digits(frac) || whole.size() + frac.size() == 0) return std::nullopt;
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    // Fifteen digits and the tenth stay far below the limit of `long long`.
    if (whole.size() > 15) return std::nullopt;  // not a level in dB

    long long tenths = 0;
    for (char c : whole) tenths = tenths * 10 + (c - '0');
    tenths = tenths * 10 + (frac.empty() ? 0 : frac[0] - '0');
    std::string_view rest = frac.size() > 1 ? frac.substr(1) : std::string_view();
    // The digits after the tenth decide. "0.350000" has 3 tenths and an exact half, and 3 is odd,
    // so it becomes 0.4; "0.250001" lies beyond the half and becomes 0.3.
    if (!rest.empty()) {
        bool beyond_half = false;
        for (size_t i = 1; i < rest.size(); ++i)
            if (rest[i] != '0') beyond_half = true;
        if (rest[0] > '5' || (rest[0] == '5' && beyond_half) || (rest[0] == '5' && tenths % 2 == 1)) ++tenths;
    }
    std::string exact = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    double value = std::strtod(exact.c_str(), nullptr);
    // The sign goes on last, so "-0.04" yields -0.0.
    return negative ? -value : value;
}

}  // namespace lookup
