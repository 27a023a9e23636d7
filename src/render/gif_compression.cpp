#include "render/gif_compression.h"

#include <algorithm>
#include <cstddef>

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
// Four places for each string the table can hold, so that a search seldom looks further.
constexpr int TABLE_BITS = 14;
constexpr uint32_t TABLE_MASK = (1u << TABLE_BITS) - 1;
// No string has this key: codes below 4095 are followed by indices below 256.
constexpr uint32_t EMPTY = 0xFFFFFFFF;

uint32_t first_place(uint32_t key) {
    return (key * 2654435761u) >> (32 - TABLE_BITS);
}
constexpr uint8_t FULL_BLOCK = 255;

void put_byte(Compressor& c, uint8_t byte) {
    std::vector<uint8_t>& out = *c.out;
    if (out[c.block_start] == FULL_BLOCK) {
        c.block_start = out.size();
        out.push_back(0);
    }
    out.push_back(byte);
    ++out[c.block_start];
}

// The new width takes effect after the code that made the table reach the limit; the end and
// clear codes count as codes there.
void put_code(Compressor& c, int code) {
    c.bits |= uint64_t(static_cast<uint32_t>(code)) << c.bit_count;
    c.bit_count += c.code_bits;
    while (c.bit_count >= 8) {
        put_byte(c, static_cast<uint8_t>(c.bits & 0xFF));
        c.bits >>= 8;
        c.bit_count -= 8;
    }
    if (c.next_code >= c.code_limit) c.code_limit = 1 << ++c.code_bits;
}

void restart_codes(Compressor& c) {
    std::fill(c.table.begin(), c.table.end(), EMPTY);
    c.next_code = FIRST_FREE_CODE;
    c.code_bits = INDEX_BITS + 1;
    c.code_limit = 1 << c.code_bits;
}

}  // namespace

void begin(Compressor& c, std::vector<uint8_t>& out) {
    c.table.resize(size_t{1} << TABLE_BITS);
    c.out = &out;
    out.push_back(INDEX_BITS);
    c.block_start = out.size();
    out.push_back(0);
    c.bits = 0;
    c.bit_count = 0;
    c.current = -1;
    restart_codes(c);
    put_code(c, CLEAR_CODE);
}

void add(Compressor& c, const uint8_t* indices, size_t count) {
    size_t k = 0;
    if (c.current < 0 && count > 0) c.current = indices[k++];
    int current = c.current;
    uint32_t* table = c.table.data();
    for (; k < count; ++k) {
        const uint32_t key = static_cast<uint32_t>(current) << INDEX_BITS | indices[k];
        uint32_t place = first_place(key);
        while (table[place] != EMPTY && table[place] >> CODE_BITS != key)
            place = (place + 1) & TABLE_MASK;
        if (table[place] != EMPTY) {
            current = static_cast<int>(table[place] & CODE_MASK);
            continue;
        }
        put_code(c, current);
        current = indices[k];
        if (c.next_code >= LAST_CODE) {
            put_code(c, CLEAR_CODE);
            restart_codes(c);
        } else {
            table[place] = key << CODE_BITS | static_cast<uint32_t>(c.next_code++);
        }
    }
    c.current = current;
}

void end(Compressor& c) {
    if (c.current >= 0) put_code(c, c.current);
    put_code(c, END_CODE);
    while (c.bit_count > 0) {
        put_byte(c, static_cast<uint8_t>(c.bits & 0xFF));
        c.bits >>= 8;
        c.bit_count -= 8;
    }
    c.bits = 0;
    c.bit_count = 0;
    if ((*c.out)[c.block_start] != 0) c.out->push_back(0);
}

size_t finished_bytes(const Compressor& c) {
    return c.block_start;
}

void drop_finished(Compressor& c) {
    c.out->erase(c.out->begin(), c.out->begin() + static_cast<std::ptrdiff_t>(c.block_start));
    c.block_start = 0;
}

}  // namespace GifCompression
