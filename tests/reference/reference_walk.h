#pragma once
// The reference walk: the painter's steps written the plain way, apart from the painter, as the
// golden tests' oracle and the benchmarks' yardstick. Single-precision step values, the sum in
// double, std::nearbyint, and every pixel plotted one at a time with its own bounds check; lines
// from the closed form. On a surface of any size from any state of the generator; by default
// morvik's own.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Reference {

struct Walk {
    int width = 320, height = 200;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(320 * 200, 0);  // row by row
    uint32_t state = 0x50000;
    long wraps = 0;          // steps that put the point on the opposite edge
    long overflow_step = 0;  // the step whose position left 16 bits (the walk ends there); 0: none
};

// A blank surface of that size with the generator at `state`.
Walk on_surface(int width, int height, uint32_t state);

// Where a step went and the colour it gave the pixel there.
struct Visit {
    int x, y, colour;
};

float next_unit(Walk& w);
// Walks `steps` steps of the picture type (fewer when the position leaves 16 bits), noting each
// step's visit when visits is given.
void run(Walk& w, int type, int x_multiplier, int y_multiplier, long steps,
         std::vector<Visit>* visits = nullptr);

// 64-bit FNV-1a over bytes: a surface row by row from the top.
uint64_t fnv1a(const uint8_t* bytes, size_t count);
uint64_t hash(const Walk& w);

}  // namespace Reference
