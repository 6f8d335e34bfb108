#include "lookup/dr_value.h"

#include "redudedid/compute_ovra.h"

namespace lookup {

namespace dec = redudedid::decoding;

const char* const kDrFilters = "aformat=sample_fmts=s16:sample_rates=44100";

void DrSink::consume(const dec::SampleBlock& block) {
    channels_ = block.format.channels;
    rate_ = block.format.sample_rate;
    const auto* data = static_cast<const int16_t*>(block.data);
    const std::size_t n = block.frames * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < n; ++i) samples_.push_back(static_cast<float>(data[i]) / 32769.0f);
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

std::string calc_dr(const std::string& path, std::string* failure) {
    try {
        dec::Decoder decoder(path);
        DrSink sink;
        decoder.run({dec::Branch{kDrFilters, dec::SampleType::s16, false, &sink}});
        return sink.value(failure);
    } catch (const dec::DecodeError& e) {
        if (failure) *failure = e.what();
        return "NA";
    }
}

}  // namespace lookup
