// SHA-1 digest through nettle, enough for fingerprints (not for security).
#pragma once

#include <nettle/sha1.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace redudedid {

class Sha1 {
public:
    Sha1();
    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    // Ends the digest; the object must not be updated afterwards.
    std::array<std::uint8_t, 20> digest();
    std::string hexdigest();  // 40 lower-case hex digits

private:
    sha1_ctx ctx_;
};

std::string sha1_hex(std::string_view text);

}  // namespace redudedid
