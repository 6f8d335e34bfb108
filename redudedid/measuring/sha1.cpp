/*
 * Feeds bytes to nettle's SHA-1 context and turns the 20-byte result into hex text; hexdigest
 * finishes through digest, so either one ends the computation.
 */
#include "redudedid/measuring/sha1.h"

namespace redudedid {

Sha1::Sha1() { sha1_init(&ctx_); }

void Sha1::update(const void* data, std::size_t size) {
    sha1_update(&ctx_, size, static_cast<const std::uint8_t*>(data));
}

std::array<std::uint8_t, 20> Sha1::digest() {
    std::array<std::uint8_t, 20> out{};
    static_assert(SHA1_DIGEST_SIZE == 20);
    sha1_digest(&ctx_, out.size(), out.data());
    return out;
}

std::string Sha1::hexdigest() {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : digest()) {
        // High half first: byte 0x3a appends '3', then 'a'.
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

std::string sha1_hex(std::string_view text) {
    Sha1 h;
    h.update(text);
    return h.hexdigest();
}

}  // namespace redudedid
