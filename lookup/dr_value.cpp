#include "lookup/dr_value.h"

#include "redudedid/compute_ovra.h"

namespace lookup {

namespace dec = redudedid::decoding;

const char* const kDrFilters = "aformat=sample_fmts=s16:sample_rates=44100";

void DrSink::start(const dec::BlockFormat& format) {
    channels_ = format.channels;
    rate_ = format.sample_rate;
    // A little more than the declared length, so that the samples are
    // stored once, without the copies of a growing array.
    if (seconds_ && *seconds_ > 0 && *seconds_ < 48 * 3600.0)
        samples_.reserve(static_cast<std::size_t>((*seconds_ + 1) * rate_) * static_cast<std::size_t>(channels_));
}

void DrSink::consume(const dec::SampleBlock& block) {
    // As the meter reads 16-bit samples: x / 32769 in single precision.
    const auto* data = static_cast<const int16_t*>(block.data);
    const std::size_t n = block.frames * static_cast<std::size_t>(block.format.channels);
    const std::size_t at = samples_.size();
    samples_.resize(at + n);
    float* out = samples_.data() + at;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(data[i]) / 32769.0f;
}

std::string DrSink::value(std::string* failure) const {
    if (channels_ <= 0 || samples_.empty()) {
        if (failure) *failure = "no samples";
        return "NA";
    }
    redudedid::MatrixView<float> view(samples_.data(), samples_.size() / channels_, channels_);
    const auto r = redudedid::compute_ovra(view, rate_);
    if (r.ovra < 0) {
        if (failure) *failure = "negative DR";
        return "NA";
    }
    return std::to_string(r.ovra);
}

std::string calc_dr(const std::string& path, std::string* failure, int codec_threads) {
    try {
        dec::Decoder decoder(path);
        DrSink sink(decoder.facts().stream_duration ? decoder.facts().stream_duration : decoder.facts().duration);
        dec::RunOptions options;
        options.decoder_threads = codec_threads;
        decoder.run({dec::Branch{kDrFilters, dec::SampleType::s16, false, &sink}}, options);
        return sink.value(failure);
    } catch (const std::exception& e) {  // a file that cannot be decoded, or no memory for it
        if (failure) *failure = e.what();
        return "NA";
    }
}

}  // namespace lookup
