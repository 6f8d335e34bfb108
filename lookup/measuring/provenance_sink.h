// The provenance analysis as one more consumer of the file's decoding pass:
// a branch of the native stream (no filters, no resampling), integers
// left-aligned in 32 bits, everything else as floats.
#pragma once

#include <memory>
#include <optional>

#include "lookup/provenance/provenance.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

class ProvenanceSink : public redudedid::decoding::SampleSink {
public:
    explicit ProvenanceSink(const redudedid::decoding::StreamFacts& facts);

    // The branch to add to the pass, feeding this sink.
    redudedid::decoding::Branch branch();

    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;

    // After the pass: the judgement, or nullopt when no samples came.
    std::optional<Provenance> result() const;

private:
    ProvenanceStream stream_;
    redudedid::decoding::SampleType type_;
    std::unique_ptr<ProvenanceMeter> meter_;
};

// What the stream declares: its rate, channels, the bits of its container
// (bits_per_raw_sample, else bits_per_sample, else the sample format's
// width) and whether it is DSD (the codec's name says so).
ProvenanceStream provenance_stream_of(const redudedid::decoding::StreamFacts& facts);

}  // namespace lookup
