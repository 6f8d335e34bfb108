// SHA-1 digest, enough for fingerprints (not for security).
#pragma once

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
    void block(const std::uint8_t* p);
    std::array<std::uint32_t, 5> h_;
    std::array<std::uint8_t, 64> buf_{};
    std::size_t buf_len_ = 0;
    std::uint64_t total_ = 0;
};

std::string sha1_hex(std::string_view text);

}  // namespace redudedid
