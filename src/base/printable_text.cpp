#include "base/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence of two to four bytes that starts at `at` and its code
// point, or 0 when the bytes there are not one (overlong forms, surrogates and values beyond
// U+10FFFF are not).
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& code_point) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t smallest = 0;
    // 0xc0 and 0xc1 could only begin overlong forms, so two-byte leads start at 0xc2.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code_point = lead & 0x1fu, smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code_point = lead & 0x0fu, smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code_point = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six low bits: 0xc3 0xa9 starts as 3 and becomes 3 << 6 |
        // 0x29 = 0xe9.
        code_point = code_point << 6 | (next & 0x3fu);
    }
    if (code_point < smallest || code_point > 0x10ffff) return 0;
    if (code_point >= 0xd800 && code_point <= 0xdfff) return 0;
    return length;
}

// The characters that a terminal shows as nothing or that change how the text around them is
// shown: the format characters (Unicode's category Cf: the bidirectional marks, embeddings,
// overrides and isolates, the zero-width space and joiners, the word joiner and invisible
// operators, the byte order mark, the soft hyphen, the tags and the like) and the line and
// paragraph separators. A name holding U+202E would otherwise read backwards.
struct CodePointRange {
    uint32_t first, last;
};
constexpr CodePointRange HIDDEN_CHARACTERS[] = {
    {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},   {0x06dd, 0x06dd},
    {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x180e, 0x180e},
    {0x200b, 0x200f},   {0x2028, 0x202e},   {0x2060, 0x2064},   {0x2066, 0x206f},
    {0xfeff, 0xfeff},   {0xfff9, 0xfffb},   {0x110bd, 0x110bd}, {0x110cd, 0x110cd},
    {0x13430, 0x1343f}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a}, {0xe0001, 0xe0001},
    {0xe0020, 0xe007f},
};

bool is_hidden(uint32_t code_point) {
    for (const CodePointRange& range : HIDDEN_CHARACTERS)
        if (code_point >= range.first && code_point <= range.last) return true;
    return false;
}

void append_escape(std::string& out, const char* format, unsigned value) {
    char text[12];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        uint32_t code_point = 0;
        const size_t length = byte >= 0x80 ? utf8_sequence(text, at, code_point) : 0;
        if (length > 0) {
            if (code_point <= 0x9f || is_hidden(code_point))
                append_escape(out, code_point > 0xffff ? "\\U%08x" : "\\u%04x", code_point);
            else
                out.append(text, at, length);
            at += length;
            continue;
        }
        if (byte == '\\')
            out += "\\\\";
        else if (byte >= 0x20 && byte < 0x7f)
            out += static_cast<char>(byte);
        else if (byte == '\n')
            out += "\\n";
        else if (byte == '\r')
            out += "\\r";
        else if (byte == '\t')
            out += "\\t";
        else
            append_escape(out, "\\x%02x", byte);
        ++at;
    }
    return out;
}
