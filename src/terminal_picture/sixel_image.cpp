#include "terminal_picture/sixel_image.h"

#include <cstring>
#include <utility>
#include <vector>

namespace SixelImage {

namespace {

// A sixel is a column of six pixels: its character is 63 plus the bits of the pixels drawn, the
// top one the lowest bit.
constexpr int SIXEL_ROWS = 6;
constexpr char FIRST_SIXEL = '?';
// A run longer than this is sent as a repeat (! count sixel), shorter ones as they are.
constexpr int LONGEST_PLAIN_RUN = 3;
// The most bytes one column of one register can take: the repeat of the empty sixels before it
// and the repeat it starts, each "!" with up to 10 digits and the sixel.
constexpr size_t MOST_BYTES_PER_ENTRY = 2 * 12;
// A register's part of a line: "#" and its number, and a "$" before the line.
constexpr size_t MOST_BYTES_PER_LINE = 5;

// One band of six rows, split by register: for each register present, the columns where it has
// pixels (entries linked in increasing order) and its six bits in each of them; then the lines
// the registers are drawn in.
struct Band {
    int width = 0;
    std::vector<uint8_t> bits;      // MOST_REGISTERS rows of `width`: zero outside a band's work
    std::vector<int32_t> column;    // of each entry
    std::vector<int32_t> next;      // the register's next entry, -1 after its last
    std::vector<char> bytes;        // the band's sixels, before they go out
    int32_t first[MOST_REGISTERS];  // the register's first entry, -1 when it is not present
    int32_t last[MOST_REGISTERS];
    uint8_t present[MOST_REGISTERS];  // the registers present, in the order they first appear
    int present_count = 0;
    // Lines: each a chain of registers side by side, left to right (next_in_line, -1 at the
    // end), and the column where it stands after them; a heap of the lines by that column.
    int line_count = 0;
    int16_t line_head[MOST_REGISTERS];
    int16_t line_tail[MOST_REGISTERS];
    int32_t line_end[MOST_REGISTERS];
    int16_t next_in_line[MOST_REGISTERS];
    int16_t heap[MOST_REGISTERS];
};

Band band;

void size_for(int width) {
    if (band.width == width) return;
    band.width = width;
    const auto columns = static_cast<size_t>(width);
    band.bits.assign(MOST_REGISTERS * columns, 0);
    band.column.resize(SIXEL_ROWS * columns);
    band.next.resize(SIXEL_ROWS * columns);
    band.bytes.resize(SIXEL_ROWS * columns * MOST_BYTES_PER_ENTRY +
                      MOST_REGISTERS * MOST_BYTES_PER_LINE + 1);
    std::memset(band.first, -1, sizeof band.first);
}

// Every pixel of the six rows from `top` into its register's column. Rows that are one row of
// the picture (a picture scaled up) are read once, with the bits of all of them.
void split_band(const uint8_t* const* rows, int width, int top) {
    const uint8_t* distinct[SIXEL_ROWS];
    uint8_t masks[SIXEL_ROWS];
    int distinct_count = 0;
    for (int k = 0; k < SIXEL_ROWS; ++k) {
        const uint8_t* row = rows[top + k];
        int d = 0;
        while (d < distinct_count && distinct[d] != row) ++d;
        if (d == distinct_count) {
            distinct[distinct_count] = row;
            masks[distinct_count++] = 0;
        }
        masks[d] = static_cast<uint8_t>(masks[d] | 1u << k);
    }
    uint8_t* bits = band.bits.data();
    int32_t* column = band.column.data();
    int32_t* next = band.next.data();
    int entries = 0;
    for (int x = 0; x < width; ++x) {
        for (int d = 0; d < distinct_count; ++d) {
            const uint8_t reg = distinct[d][x];
            uint8_t& sixel = bits[static_cast<size_t>(reg) * static_cast<size_t>(width) + x];
            if (sixel == 0) {
                column[entries] = x;
                next[entries] = -1;
                if (band.first[reg] < 0) {
                    band.first[reg] = entries;
                    band.present[band.present_count++] = reg;
                } else {
                    next[band.last[reg]] = entries;
                }
                band.last[reg] = entries;
                ++entries;
            }
            sixel = static_cast<uint8_t>(sixel | masks[d]);
        }
    }
}

// The heap of lines keeps the line that stands furthest left on top.
bool stands_left_of(int a, int b) {
    return band.line_end[band.heap[a]] < band.line_end[band.heap[b]];
}

void sift_down(int at) {
    for (;;) {
        int least = at;
        for (const int child : {2 * at + 1, 2 * at + 2})
            if (child < band.line_count && stands_left_of(child, least)) least = child;
        if (least == at) return;
        std::swap(band.heap[at], band.heap[least]);
        at = least;
    }
}

void sift_up(int at) {
    while (at > 0 && stands_left_of(at, (at - 1) / 2)) {
        std::swap(band.heap[at], band.heap[(at - 1) / 2]);
        at = (at - 1) / 2;
    }
}

// The registers, in the order of their first columns, each to the line that stands furthest
// left if it ends before the register begins, else to a new line: registers side by side share
// a line instead of each starting from the left edge, in as few lines as their overlaps allow.
void assign_lines() {
    band.line_count = 0;
    for (int i = 0; i < band.present_count; ++i) {
        const uint8_t reg = band.present[i];
        const int32_t end = band.column[band.last[reg]] + 1;
        band.next_in_line[reg] = -1;
        if (band.line_count > 0 && band.line_end[band.heap[0]] <= band.column[band.first[reg]]) {
            const int line = band.heap[0];
            band.next_in_line[band.line_tail[line]] = reg;
            band.line_tail[line] = reg;
            band.line_end[line] = end;
            sift_down(0);
            continue;
        }
        const auto line = static_cast<int16_t>(band.line_count);
        band.line_head[line] = band.line_tail[line] = reg;
        band.line_end[line] = end;
        band.heap[band.line_count++] = line;
        sift_up(band.line_count - 1);
    }
}

char* append_number(char* to, int number) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0) *to++ = digits[--n];
    return to;
}

char* append_run(char* to, char sixel, int count) {
    if (count > LONGEST_PLAIN_RUN) {
        *to++ = '!';
        to = append_number(to, count);
        *to++ = sixel;
        return to;
    }
    while (count-- > 0) *to++ = sixel;
    return to;
}

// One register's part of a line of the band, from where the line stands (`at`): empty sixels up
// to each of its columns, runs of equal sixels as repeats. Its bits are cleared on the way, ready
// for the next band.
char* append_register(char* to, int reg, int width, int& at) {
    *to++ = '#';
    to = append_number(to, reg);
    uint8_t* bits = band.bits.data() + static_cast<size_t>(reg) * static_cast<size_t>(width);
    const int32_t* column = band.column.data();
    const int32_t* next = band.next.data();
    for (int32_t entry = band.first[reg]; entry >= 0;) {
        const int x = column[entry];
        const uint8_t sixel = bits[x];
        bits[x] = 0;
        int run = 1;
        entry = next[entry];
        while (entry >= 0 && column[entry] == x + run && bits[x + run] == sixel) {
            bits[x + run] = 0;
            ++run;
            entry = next[entry];
        }
        if (x > at) to = append_run(to, FIRST_SIXEL, x - at);
        to = append_run(to, static_cast<char>(FIRST_SIXEL + sixel), run);
        at = x + run;
    }
    band.first[reg] = -1;
    return to;
}

// The band's lines, "$" going back to the left edge between them.
void append_band(int width, std::string& out) {
    assign_lines();
    char* const start = band.bytes.data();
    char* to = start;
    for (int line = 0; line < band.line_count; ++line) {
        if (line > 0) *to++ = '$';
        int at = 0;
        for (int reg = band.line_head[line]; reg >= 0; reg = band.next_in_line[reg])
            to = append_register(to, reg, width, at);
    }
    band.present_count = 0;
    out.append(start, static_cast<size_t>(to - start));
}

// The nearest percent of a 6-bit component.
int percent(uint8_t component) {
    return (component * 200 + 63) / 126;
}

// The registers the image's pixels use, rows shared by several image rows looked at once.
void mark_used(const uint8_t* const* rows, int width, int height, bool* used) {
    const uint8_t* previous = nullptr;
    for (int y = 0; y < height; ++y) {
        if (rows[y] == previous) continue;
        previous = rows[y];
        for (int x = 0; x < width; ++x) used[rows[y][x]] = true;
    }
}

// The definitions of the registers the image uses, no others.
void append_registers(const uint8_t (*colours)[3], int registers, const bool* used,
                      std::string& out) {
    char line[32];
    for (int r = 0; r < registers; ++r) {
        if (!used[r]) continue;
        char* to = line;
        *to++ = '#';
        to = append_number(to, r);
        *to++ = ';';
        *to++ = '2';  // red, green, blue
        for (int c = 0; c < 3; ++c) {
            *to++ = ';';
            to = append_number(to, percent(colours[r][c]));
        }
        out.append(line, static_cast<size_t>(to - line));
    }
}

}  // namespace

void encode(const uint8_t* const* rows, int width, int height, const uint8_t (*colours)[3],
            int registers, std::string& out) {
    size_for(width);
    // P2 = 1: the pixels not drawn are left as they are (there are none), so that the terminal
    // need not fill the image with its background first. The raster attributes: square pixels
    // and the image's size.
    out += "\x1bP0;1;0q\"1;1;";
    out += std::to_string(width);
    out += ';';
    out += std::to_string(height);
    bool used[MOST_REGISTERS] = {};
    mark_used(rows, width, height, used);
    append_registers(colours, registers, used, out);
    for (int top = 0; top + SIXEL_ROWS <= height; top += SIXEL_ROWS) {
        // "-": down to the next band of six rows.
        if (top > 0) out += '-';
        split_band(rows, width, top);
        append_band(width, out);
    }
    out += "\x1b\\";
}

void release() {
    std::vector<uint8_t>().swap(band.bits);
    std::vector<int32_t>().swap(band.column);
    std::vector<int32_t>().swap(band.next);
    std::vector<char>().swap(band.bytes);
    band.width = 0;
}

}  // namespace SixelImage
