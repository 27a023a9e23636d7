#pragma once
// A GIF image's pixel data: the 8-bit indices compressed into variable-length codes, packed into
// the format's sub-blocks. The codes are exactly those of the GIF library that writes the rest of
// the file (the longest string in the table, one new entry after each code, a clear code when the
// table is full), so a file is the same byte for byte whichever writes its frames. The table is
// small enough to stay in the processor's nearest caches, since every index looks it up.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace GifCompression {

// One compression in progress. Each thread that compresses needs its own.
struct Compressor {
    // The strings: each a code and the index after it (20 bits) above the code of the whole
    // (12 bits), hashed on the first part, the next place taken where one is full.
    std::vector<uint32_t> table;
    std::vector<uint8_t>* out = nullptr;
    size_t block_start = 0;  // where the length of the sub-block being filled is
    uint64_t bits = 0;       // bits not yet whole bytes, the first in the lowest place
    int bit_count = 0;
    int next_code = 0;   // the code the next new entry takes
    int code_bits = 0;   // the width of the codes written now
    int code_limit = 0;  // the first code that needs one bit more
    int current = -1;    // the code of the string read so far, -1 before the first index
};

// Appends the minimum code size and a clear code to `out`, and starts a new image there.
void begin(Compressor& compressor, std::vector<uint8_t>& out);
// Appends these indices of the image, the next after those given before.
void add(Compressor& compressor, const uint8_t* indices, size_t count);
// Ends the image: the last code, the end code, the last bits and the empty sub-block.
void end(Compressor& compressor);

// The bytes at the start of `out` that are complete (all but the sub-block being filled), which
// may be written out before the image ends; and their removal from `out` once written.
size_t finished_bytes(const Compressor& compressor);
void drop_finished(Compressor& compressor);

}  // namespace GifCompression
