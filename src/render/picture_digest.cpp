/*
 * Hashes colour indices with SHA-256 and spells the digest in hexadecimal; the painted surface
 * goes through the same function, as one run of width times height bytes.
 */
#include "render/picture_digest.h"

#include <nettle/sha2.h>

#include "machine/video.h"

namespace PictureDigest {

std::string of_indices(const uint8_t* indices, size_t count) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, count, indices);
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : digest) {
        // The high half comes first: byte 0xa7 gives "a", then "7".
        hex += DIGITS[byte >> 4];
        hex += DIGITS[byte & 15];
    }
    return hex;
}

std::string of_surface() {
    const Machine::SurfaceView surface = Machine::painted_surface();
    return of_indices(surface.pixels,
                      static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height));
}

}  // namespace PictureDigest
