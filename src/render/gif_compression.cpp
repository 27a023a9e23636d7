#include "render/gif_compression.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace GifCompression {

namespace {

// Every index takes 8 bits (a palette of 256), so the codes start at 9 bits and grow to 12.
constexpr int INDEX_BITS = 8;
constexpr int CLEAR_CODE = 1 << INDEX_BITS;
constexpr int END_CODE = CLEAR_CODE + 1;
constexpr int FIRST_FREE_CODE = END_CODE + 1;
// The table is full at this code: a clear code follows, and the entry is not made.
constexpr int LAST_CODE = 4095;
constexpr int CODE_BITS = 12;
constexpr uint32_t CODE_MASK = (1u << CODE_BITS) - 1;
// Four places for each string the table can hold, so that a search seldom looks further; the
// table (64 KB) stays in the nearest caches.
constexpr int TABLE_BITS = 14;
constexpr uint32_t TABLE_MASK = (1u << TABLE_BITS) - 1;
// No string has this key: codes below 4095 are followed by indices below 256.
constexpr uint32_t EMPTY = 0xFFFFFFFF;

uint32_t first_place(uint32_t key) {
    return (key * 2654435761u) >> (32 - TABLE_BITS);
}

constexpr size_t FULL_BLOCK = 255;
// The indices compressed between two packings into sub-blocks; each makes at most two codes (a
// clear code after the last), 3 bytes, so the loose bytes stay a few kilobytes.
constexpr size_t INDICES_A_PACKING = 4096;
constexpr size_t LOOSE_BYTES = FULL_BLOCK + 3 * INDICES_A_PACKING + 8;

// The state of a compression while it runs, in registers: written back between packings.
struct Codes {
    uint8_t* loose;
    uint64_t bits;
    int bit_count;
    int code_bits;
    int code_limit;
    int next_code;
};

// The lowest 32 bits as four bytes at `at`, the lowest first, whatever the processor's order.
inline void store_four_bytes(uint8_t* at, uint64_t bits) {
    const auto word = static_cast<uint32_t>(bits);
    const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                              static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
    std::memcpy(at, bytes, 4);
}

// The new width takes effect after the code that made the table reach the limit; the end and
// clear codes count as codes there. Whole bytes go out four at a time.
inline void put_code(Codes& c, int code) {
    c.bits |= uint64_t(static_cast<uint32_t>(code)) << c.bit_count;
    c.bit_count += c.code_bits;
    if (c.bit_count >= 32) {
        store_four_bytes(c.loose, c.bits);
        c.loose += 4;
        c.bits >>= 32;
        c.bit_count -= 32;
    }
    if (c.next_code >= c.code_limit) c.code_limit = 1 << ++c.code_bits;
}

void restart_codes(Compressor& c) {
    std::fill(c.table.begin(), c.table.end(), EMPTY);
    c.next_code = FIRST_FREE_CODE;
    c.code_bits = INDEX_BITS + 1;
    c.code_limit = 1 << c.code_bits;
}

Codes running(Compressor& c) {
    return Codes{c.loose.data() + c.loose_bytes,
                 c.bits,
                 c.bit_count,
                 c.code_bits,
                 c.code_limit,
                 c.next_code};
}

void stop_running(Compressor& c, const Codes& codes) {
    c.loose_bytes = static_cast<size_t>(codes.loose - c.loose.data());
    c.bits = codes.bits;
    c.bit_count = codes.bit_count;
    c.code_bits = codes.code_bits;
    c.code_limit = codes.code_limit;
    c.next_code = codes.next_code;
}

// The whole sub-blocks of the loose bytes into `out` (with the rest too at the end of the image,
// and the empty sub-block that ends it).
void pack(Compressor& c, bool last) {
    std::vector<uint8_t>& out = *c.out;
    size_t at = 0;
    while (c.loose_bytes - at >= FULL_BLOCK || (last && at < c.loose_bytes)) {
        const size_t length = std::min(FULL_BLOCK, c.loose_bytes - at);
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), c.loose.begin() + static_cast<std::ptrdiff_t>(at),
                   c.loose.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    if (last) out.push_back(0);
    std::memmove(c.loose.data(), c.loose.data() + at, c.loose_bytes - at);
    c.loose_bytes -= at;
}

// Compresses at most INDICES_A_PACKING indices, the first string already begun. Whether the
// string goes on or a code goes out cannot be foreseen, so the two share one path: the
// code's bits are added as none when the string goes on, four bytes are stored every time and
// kept only when whole, and the place found is written back with what it holds when it was the
// string's. Only the width's growth and the clear code, once in hundreds of codes, leave it.
int compress(Compressor& c, int current, const uint8_t* indices, size_t count) {
    Codes codes = running(c);
    uint32_t* table = c.table.data();
    // The code that needs the slow path when it goes out: a wider one, or the table full.
    int threshold = std::min(codes.code_limit, LAST_CODE);
    for (size_t k = 0; k < count; ++k) {
        const uint32_t index = indices[k];
        const uint32_t key = static_cast<uint32_t>(current) << INDEX_BITS | index;
        uint32_t place = first_place(key);
        uint32_t entry = table[place];
        while (entry >> CODE_BITS != key && entry != EMPTY) {
            place = (place + 1) & TABLE_MASK;
            entry = table[place];
        }
        const bool found = entry != EMPTY;
        if (!found && codes.next_code >= threshold) [[unlikely]] {
            put_code(codes, current);
            current = static_cast<int>(index);
            if (codes.next_code >= LAST_CODE) {
                put_code(codes, CLEAR_CODE);
                stop_running(c, codes);
                restart_codes(c);
                codes = running(c);
            } else {
                table[place] = key << CODE_BITS | static_cast<uint32_t>(codes.next_code++);
            }
            threshold = std::min(codes.code_limit, LAST_CODE);
            continue;
        }
        const uint64_t code = found ? 0 : static_cast<uint32_t>(current);
        codes.bits |= code << codes.bit_count;
        codes.bit_count += found ? 0 : codes.code_bits;
        store_four_bytes(codes.loose, codes.bits);
        const int whole = codes.bit_count >= 32 ? 32 : 0;
        codes.loose += whole / 8;
        codes.bits >>= whole;
        codes.bit_count -= whole;
        table[place] = found ? entry : key << CODE_BITS | static_cast<uint32_t>(codes.next_code);
        codes.next_code += found ? 0 : 1;
        current = found ? static_cast<int>(entry & CODE_MASK) : static_cast<int>(index);
    }
    stop_running(c, codes);
    return current;
}

// The bits left, as whole bytes (the last one filled up with zeros).
void put_last_bits(Compressor& c) {
    while (c.bit_count > 0) {
        c.loose[c.loose_bytes++] = static_cast<uint8_t>(c.bits & 0xFF);
        c.bits >>= 8;
        c.bit_count -= 8;
    }
    c.bits = 0;
    c.bit_count = 0;
}

}  // namespace

void begin(Compressor& c, std::vector<uint8_t>& out) {
    c.table.resize(size_t{1} << TABLE_BITS);
    c.loose.resize(LOOSE_BYTES);
    c.loose_bytes = 0;
    c.out = &out;
    out.push_back(INDEX_BITS);
    c.bits = 0;
    c.bit_count = 0;
    c.current = -1;
    restart_codes(c);
    Codes codes = running(c);
    put_code(codes, CLEAR_CODE);
    stop_running(c, codes);
}

void add(Compressor& c, const uint8_t* indices, size_t count) {
    if (c.current < 0 && count > 0) {
        c.current = *indices++;
        --count;
    }
    while (count > 0) {
        const size_t part = std::min(count, INDICES_A_PACKING);
        c.current = compress(c, c.current, indices, part);
        pack(c, false);
        indices += part;
        count -= part;
    }
}

void end(Compressor& c) {
    Codes codes = running(c);
    if (c.current >= 0) put_code(codes, c.current);
    put_code(codes, END_CODE);
    stop_running(c, codes);
    put_last_bits(c);
    pack(c, true);
}

}  // namespace GifCompression
