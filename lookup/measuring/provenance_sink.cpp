/*
 * Passes decoded samples to a provenance meter in a type that suits the file, and has the meter
 * judged at the end. The constructor derives the stream's description and sample type from the
 * container's facts, and `branch` requests that type from the decoder. `start` then corrects rate
 * and channels and creates the meter; until it has run, `consume` drops its blocks and `result` is
 * empty.
 */
#include "lookup/measuring/provenance_sink.h"

#include <span>

#include "lookup/file/lossy_codec.h"

namespace lookup {

namespace dec = redudedid::decoding;

ProvenanceStream provenance_stream_of(const dec::StreamFacts& facts) {
    ProvenanceStream s;
    s.sample_rate = facts.sample_rate;
    s.channels = facts.channels;
    s.dsd = facts.codec_name.find("dsd") != std::string::npos;
    s.lossy_format = lossy_codec(facts.codec_name);
    if (s.lossy_format) {
        s.container_bits = 0;  // a decoder's float output is no bit depth of the file's
    } else if (s.dsd) {
        // Tested before the declared depths, so they cannot override it.
        s.container_bits = 1;
    } else if (facts.bits_per_raw_sample > 0) {
        // Comes ahead of the sample format, by which 24-bit audio held in s32 would count as 32.
        s.container_bits = facts.bits_per_raw_sample;
    } else if (facts.bits_per_sample > 0) {
        s.container_bits = facts.bits_per_sample;
    } else if (facts.sample_fmt.rfind("s16", 0) == 0) {
        s.container_bits = 16;
    } else if (facts.sample_fmt.rfind("u8", 0) == 0) {
        s.container_bits = 8;
    } else {
        s.container_bits = 32;
    }
    return s;
}

namespace {

// Integer streams keep their exact values (left-aligned in 32 bits, so the
// zero low bits stay zero); floats and DSD conversions come as floats.
dec::SampleType native_type(const dec::StreamFacts& facts) {
    const std::string& f = facts.sample_fmt;
    // These are prefix tests, so planar names such as "s16p" match as well.
    const bool integer = f.rfind("s16", 0) == 0 || f.rfind("s32", 0) == 0 || f.rfind("u8", 0) == 0;
    return integer && facts.codec_name.find("dsd") == std::string::npos ? dec::SampleType::s32 : dec::SampleType::f32;
}

}  // namespace

ProvenanceSink::ProvenanceSink(const dec::StreamFacts& facts)
    : stream_(provenance_stream_of(facts)), type_(native_type(facts)) {}

dec::Branch ProvenanceSink::branch() {
    dec::Branch b;
    b.format.type = type_;
    // The sink hands out its own address and must neither move nor end before the pass does.
    b.sink = this;
    return b;
}

void ProvenanceSink::start(const dec::BlockFormat& format) {
    // The samples' own rate and layout win over what the container said.
    if (format.sample_rate > 0) stream_.sample_rate = format.sample_rate;
    if (format.channels > 0) stream_.channels = format.channels;
    // A new start discards earlier samples; without a positive rate and channel count no meter
    // replaces the old one.
    meter_.reset();
    if (stream_.sample_rate > 0 && stream_.channels > 0) meter_ = std::make_unique<ProvenanceMeter>(stream_);
}

void ProvenanceSink::consume(const dec::SampleBlock& block) {
    // The meter was built for a fixed channel count, so a block with another layout is skipped.
    if (!meter_ || !block.data || block.frames == 0 || block.format.channels != stream_.channels) return;
    // The span counts values, not frames: 1024 stereo frames make 2048.
    const std::size_t n = block.frames * static_cast<std::size_t>(block.format.channels);
    if (block.format.type == dec::SampleType::s32)
        meter_->feed(std::span<const std::int32_t>(static_cast<const std::int32_t*>(block.data), n));
    else if (block.format.type == dec::SampleType::f32)
        meter_->feed(std::span<const float>(static_cast<const float*>(block.data), n));
}

std::optional<Provenance> ProvenanceSink::result() const {
    if (!meter_ || meter_->frames() == 0) return std::nullopt;
    return judge_provenance(*meter_);
}

}  // namespace lookup
