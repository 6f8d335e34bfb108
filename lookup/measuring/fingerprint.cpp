/*
 * Feeds decoded 16-bit samples to Chromaprint and hands back the fingerprint text with a duration
 * in whole seconds. A decoder drives the sink through start, consume and finish, and each way of
 * ending, whether the limit, a short stream or a refusal, leads into complete(), which reports
 * through the callback. The first reason stored in failure_ keeps the later library steps from
 * running. fingerprint() joins a decoder and a sink on the calling thread and turns a missing
 * result into an exception.
 */
#include "lookup/measuring/fingerprint.h"

#include <chromaprint.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace lookup {

namespace dec = redudedid::decoding;

// fpcalc has FFmpeg's resampler bring the stream to the fingerprinter's own
// format (mono, 11025 Hz, 16-bit) in its "compatible" settings; the
// fingerprinter's internal resampler gives slightly different samples at
// some rates (64 and 96 kHz), and with them a different fingerprint.
const redudedid::decoding::FormatRequest kFingerprintFormat{
    redudedid::decoding::SampleType::s16, 11025, true, "filter_size=16:phase_shift=8:linear_interp=1:cutoff=0.8"};

// Owns the library context. ctx may be null when creation fails, which start() checks before using
// it.
struct FingerprintSink::Chromaprint {
    ChromaprintContext* ctx = chromaprint_new(CHROMAPRINT_ALGORITHM_DEFAULT);
    ~Chromaprint() {
        if (ctx) chromaprint_free(ctx);
    }
};

FingerprintSink::FingerprintSink(std::optional<double> duration, Done on_done)
    : ctx_(std::make_unique<Chromaprint>()), duration_(duration), on_done_(std::move(on_done)) {}

// Defaulted here because unique_ptr needs the complete Chromaprint type to delete it, and the
// header only declares it.
FingerprintSink::~FingerprintSink() = default;

void FingerprintSink::start(const dec::BlockFormat& format) {
    started_ = true;
    rate_ = format.sample_rate;
    // Counted in frames, not values: at 11025 Hz the limit is 120 * 11025 = 1323000. A negative
    // rate counts as 0.
    limit_ = static_cast<std::size_t>(kFingerprintSeconds) * static_cast<std::size_t>(std::max(rate_, 0));
    if (!ctx_->ctx) {
        failure_ = "the fingerprinter could not be created";
    } else if (format.type != dec::SampleType::s16) {
        failure_ = "the fingerprint branch does not deliver 16-bit samples";
    } else if (!chromaprint_start(ctx_->ctx, format.sample_rate, format.channels)) {
        failure_ = "the fingerprinter refused " + std::to_string(format.sample_rate) + " Hz, " +
                   std::to_string(format.channels) + " channels";
    }
    // Completing here sets done_, so wants_more() turns false and later blocks are ignored.
    if (!failure_.empty()) complete();
}

void FingerprintSink::consume(const dec::SampleBlock& block) {
    if (done_) return;
    // Like fpcalc: the first 120 s of frames, the last block cut to fit.
    const std::size_t take = std::min(block.frames, limit_ - frames_);
    // take never passes what is left, so frames_ cannot exceed limit_ and the unsigned subtraction
    // cannot wrap. With 3000 frames left, a block of 4096 gives 3000. The library counts values
    // across all channels, hence the product.
    const std::size_t values = take * static_cast<std::size_t>(block.format.channels);
    if (values > 0) {
        const auto* data = static_cast<const int16_t*>(block.data);
        for (std::size_t at = 0; at < values;) {
            // chromaprint_feed takes an int count, so a large block goes in as pieces of at most
            // 1048576 values.
            const int piece = static_cast<int>(std::min<std::size_t>(values - at, 1 << 20));
            if (!chromaprint_feed(ctx_->ctx, data + at, piece)) {
                failure_ = "the fingerprinter refused the samples";
                complete();
                return;
            }
            at += static_cast<std::size_t>(piece);
        }
    }
    frames_ += take;
    if (frames_ >= limit_) complete();
}

// Gives a stream shorter than the limit its fingerprint; after the limit was reached, done_ makes
// this a no-op.
void FingerprintSink::finish() { complete(); }

void FingerprintSink::complete() {
    if (done_) return;
    // Set before the callback runs, so no path can report twice.
    done_ = true;
    std::optional<Fingerprint> result;
    // Checked ahead of chromaprint_finish, which must only see a context that was started.
    if (failure_.empty() && !started_) failure_ = "the stream holds no samples";
    if (failure_.empty() && !chromaprint_finish(ctx_->ctx)) failure_ = "the fingerprint could not be finished";
    if (failure_.empty()) {
        char* text = nullptr;
        if (chromaprint_get_fingerprint(ctx_->ctx, &text) && text) {
            // The stream's duration, else the container's, as fpcalc prints
            // it; without either, what was decoded.
            double seconds = duration_.value_or(rate_ > 0 ? static_cast<double>(frames_) / rate_ : 0.0);
            // Bounded before the cast, since converting NaN or an out-of-range double to an
            // integer is undefined. 215.9 becomes 215.
            if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
            seconds = std::min(seconds, static_cast<double>(std::numeric_limits<long long>::max() / 2));
            result = Fingerprint{text, static_cast<long long>(std::floor(seconds))};
        } else {
            failure_ = "the fingerprint could not be read";
        }
        // Fingerprint already holds its own copy of the text, so the library's buffer can go.
        if (text) chromaprint_dealloc(text);
    }
    if (on_done_) on_done_(std::move(result), failure_);
}

std::optional<double> declared_duration(const dec::StreamFacts& facts) {
    return facts.stream_duration ? facts.stream_duration : facts.duration;
}

Fingerprint fingerprint(const std::string& path) {
    std::optional<Fingerprint> result;
    std::string failure = "the stream ended before the fingerprint";
    try {
        dec::Decoder decoder(path);
        // The callback writes to locals by reference; they are declared before the sink and so
        // outlive it.
        FingerprintSink sink(declared_duration(decoder.facts()), [&](std::optional<Fingerprint> fp, std::string why) {
            result = std::move(fp);
            failure = std::move(why);
        });
        decoder.run({dec::Branch{kFingerprintFormat, &sink}});
    } catch (const dec::DecodeError& e) {
        // A stream that fails after 120 s has still given its fingerprint.
        if (!result) throw std::runtime_error(std::string("fingerprint: ") + e.what());
    }
    if (!result) throw std::runtime_error("fingerprint: " + failure);
    return *result;
}

}  // namespace lookup
