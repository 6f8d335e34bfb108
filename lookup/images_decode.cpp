/*
 * Turns the tool's raw output into floats as it arrives. A read may end inside a sample, so up to
 * three bytes wait for the next one; an incomplete sample at the very end is dropped.
 */
#include "lookup/images_decode.h"

#include <cstring>
#include <vector>

#include "lookup/media_tools.h"
#include "redudedid/process.h"

namespace lookup {

bool decode_mono_f32(const std::string& ffmpeg, const std::string& path, int rate,
                     const std::function<void(std::span<const float>)>& on_samples) {
    static_assert(sizeof(float) == 4, "32-bit floats");
    std::vector<float> chunk;
    std::string carry;  // bytes of a sample split between two reads
    process::Options options;
    options.timeout = media_tools::kDecodeTimeout;
    options.on_stdout = [&](std::string_view bytes) {
        // With 2 bytes held and 10 arriving, 2 complete the held sample and 8 give two more.
        if (!carry.empty()) {
            size_t take = std::min(bytes.size(), 4 - carry.size());
            carry.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (carry.size() < 4) return;
            float s;
            std::memcpy(&s, carry.data(), 4);
            carry.clear();
            on_samples(std::span<const float>(&s, 1));
        }
        size_t whole = bytes.size() / 4;
        // The buffer is reused, so a span is valid only during its callback.
        chunk.resize(whole);
        if (whole) std::memcpy(chunk.data(), bytes.data(), whole * 4);  // little-endian hosts only
        if (whole) on_samples(chunk);
        carry.assign(bytes.substr(whole * 4));
    };
    // Samples may already have been delivered when this returns false.
    auto result = process::run(media_tools::decode_mono_f32(ffmpeg, path, rate), options);
    return result.ok();
}

}  // namespace lookup
