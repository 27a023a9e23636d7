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
    // (12 bits), placed by the code and the index, the next place taken where one is full.
    std::vector<uint32_t> table;
    // The code bytes not yet in a sub-block: fewer than a whole one between calls.
    std::vector<uint8_t> loose;
    size_t loose_bytes = 0;
    std::vector<uint8_t>* out = nullptr;
    uint64_t bits = 0;  // bits not yet whole bytes, the first in the lowest place
    int bit_count = 0;
    int next_code = 0;   // the code the next new entry takes
    int code_bits = 0;   // the width of the codes written now
    int code_limit = 0;  // the first code that needs one bit more
    int current = -1;    // the code of the string read so far, -1 before the first index
};

// Appends the minimum code size to `out`, and starts a new image there with a clear code.
void begin(Compressor& compressor, std::vector<uint8_t>& out);
// Compresses these indices of the image, the next after those given before. Between calls `out`
// holds whole sub-blocks only, so its bytes may be written out and removed before the image
// ends.
void add(Compressor& compressor, const uint8_t* indices, size_t count);
// Ends the image in `out`: the last code, the end code, the last bits and the empty sub-block.
void end(Compressor& compressor);

}  // namespace GifCompression
