/*
 * Turns a picture file into RGB pixels, fits these into the 320 x 200 indexed surface and draws
 * that surface in the terminal. run leads through it: read_picture picks a reader by the first
 * bytes, put_on_surface averages the pixels, chooses a palette through Reduction and fills
 * Machine::video, and the frame encoder draws from that shared surface, which must therefore be
 * filled before encode_frame is called.
 */
#include "render/picture_show.h"

#include <gif_lib.h>
#include <png.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/printable_text.h"
#include "base/terminal_size.h"
#include "machine/video.h"
#include "render/render_options.h"
#include "screen/indexed_screen.h"
#include "terminal_picture/terminal_picture.h"

namespace PictureShow {

namespace {

constexpr int MAX_SIDE = Machine::SIZED_SURFACE_MAX;

// Zero sides are refused along with large ones, because put_on_surface divides by both. Each
// reader calls this before it sizes `rgb` from what the file claims.
bool side_fits(int width, int height, std::string& problem) {
    if (width > 0 && height > 0 && width <= MAX_SIDE && height <= MAX_SIDE) return true;
    problem = "it is " + std::to_string(width) + "x" + std::to_string(height) +
              " pixels; --show takes pictures of at most " + std::to_string(MAX_SIDE) + " a side";
    return false;
}

bool read_png(const std::string& name, Picture& picture, std::string& problem) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, name.c_str()) == 0) {
        problem = image.message;
        return false;
    }
    if (!side_fits(static_cast<int>(image.width), static_cast<int>(image.height), problem)) {
        // A successful begin leaves decoder state in `image`, which png_image_finish_read would
        // release; stopping short of it needs this call.
        png_image_free(&image);
        return false;
    }
    // The format must be set before PNG_IMAGE_SIZE is used, which counts the bytes by it: three a
    // pixel here.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A transparent pixel shows on black.
    const png_color black{0, 0, 0};
    if (png_image_finish_read(&image, &black, picture.rgb.data(), 0, nullptr) == 0) {
        problem = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// The low byte comes first: 0x40, 0x01 gives 64 + 256 = 320.
uint16_t little_endian16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// An uncompressed true-colour TARGA file (type 2), 24 or 32 bits, as morvik saves them.
bool read_targa(FILE* file, Picture& picture, std::string& problem) {
    // Byte 0 is the length of an identification field that follows the header and is skipped by
    // the fseek below; bytes 12 to 15 hold the size, byte 16 the bits a pixel.
    uint8_t header[18];
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[1] != 0 ||
        header[2] != 2 || (header[16] != 24 && header[16] != 32)) {
        problem = "it is no uncompressed 24- or 32-bit TARGA file";
        return false;
    }
    const int width = little_endian16(header + 12), height = little_endian16(header + 14);
    if (!side_fits(width, height, problem)) return false;
    const int bytes_per_pixel = header[16] / 8;
    // Bit 5 set means that the first stored row is the top one. Otherwise the rows run from the
    // bottom: in a picture 200 high the first goes to row 199.
    const bool top_first = (header[17] & 0x20) != 0;
    std::vector<uint8_t> row(static_cast<size_t>(width) * bytes_per_pixel);
    picture.width = width;
    picture.height = height;
    picture.rgb.resize(static_cast<size_t>(width) * height * 3);
    if (std::fseek(file, 18 + header[0], SEEK_SET) != 0) {
        problem = std::strerror(errno);
        return false;
    }
    for (int y = 0; y < height; ++y) {
        if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
            problem = "it ends inside its pixels";
            return false;
        }
        uint8_t* out =
            &picture.rgb[static_cast<size_t>(top_first ? y : height - 1 - y) * width * 3];
        for (int x = 0; x < width; ++x) {
            // Stored as blue, green, red; the fourth byte of a 32-bit pixel is passed over.
            const uint8_t* bgr = &row[static_cast<size_t>(x) * bytes_per_pixel];
            out[3 * x] = bgr[2];
            out[3 * x + 1] = bgr[1];
            out[3 * x + 2] = bgr[0];
        }
    }
    return true;
}

// A GIF's first frame on its screen, the rest of the screen in its background colour.
bool read_gif(const std::string& name, Picture& picture, std::string& problem) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(name.c_str(), &error);
    if (gif == nullptr) {
        problem = GifErrorString(error);
        return false;
    }
    const bool read = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (!read) problem = gif->ImageCount > 0 ? GifErrorString(gif->Error) : "it holds no frame";
    const bool fits = read && side_fits(gif->SWidth, gif->SHeight, problem);
    if (fits) {
        const SavedImage& frame = gif->SavedImages[0];
        // The frame's own colour map goes before the screen's. With neither, the loop below is
        // skipped and the picture stays black, as do pixels whose index has no entry in the map.
        const ColorMapObject* colours =
            frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        picture.width = gif->SWidth;
        picture.height = gif->SHeight;
        picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 0);
        const GifImageDesc& place = frame.ImageDesc;
        for (int y = 0; y < place.Height && colours != nullptr; ++y)
            for (int x = 0; x < place.Width; ++x) {
                const int at_x = place.Left + x, at_y = place.Top + y;
                // A frame may reach beyond the screen; that part is dropped so that nothing is
                // written outside `rgb`.
                if (at_x >= picture.width || at_y >= picture.height) continue;
                const int index = frame.RasterBits[static_cast<size_t>(y) * place.Width + x];
                if (index >= colours->ColorCount) continue;
                const GifColorType colour = colours->Colors[index];
                uint8_t* out = &picture.rgb[(static_cast<size_t>(at_y) * picture.width + at_x) * 3];
                out[0] = colour.Red;
                out[1] = colour.Green;
                out[2] = colour.Blue;
            }
    }
    // `frame` and `colours` point into memory that this call frees, so it comes after the copying.
    DGifCloseFile(gif, &error);
    return fits;
}

// The colours of the fitted picture reduced to 256: the most frequent of its colours taken to
// 5 bits a component, each the average of the pixels it stands for, index 0 black for the
// margins; every other colour shown as the nearest of them.
struct Reduction {
    // For each bin of colours (5 bits a component, so 32768 bins), the number of pixels and the
    // sums of their full 8-bit components, from which the averages come.
    std::array<uint32_t, 32768> count{};
    std::array<std::array<uint64_t, 3>, 32768> sum{};
    // The palette entry of each bin, -1 while undecided; choose_palette fills in the frequent
    // ones, nearest the others as it meets them.
    std::array<int16_t, 32768> index{};
    uint8_t palette[256][3] = {};
    // Starts at 1 because entry 0 is kept for black, which leaves 255 for the picture's colours.
    int entries = 1;
};

// Drops the low 3 bits of each component: (255, 128, 0) becomes 31, 16, 0 and so bin 31 * 1024 +
// 16 * 32 = 32256.
int bin_of(const uint8_t* rgb) {
    return (rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 | rgb[2] >> 3;
}

void choose_palette(Reduction& reduction) {
    std::vector<int> bins;
    for (int bin = 0; bin < 32768; ++bin)
        if (reduction.count[bin] > 0) bins.push_back(bin);
    // A stable sort keeps equally frequent bins in ascending order, so the same picture gives the
    // same palette each time.
    std::stable_sort(bins.begin(), bins.end(),
                     [&](int a, int b) { return reduction.count[a] > reduction.count[b]; });
    reduction.index.fill(-1);
    for (const int bin : bins) {
        if (reduction.entries == 256) break;
        for (int c = 0; c < 3; ++c)
            reduction.palette[reduction.entries][c] =
                static_cast<uint8_t>(reduction.sum[bin][c] / reduction.count[bin]);
        reduction.index[bin] = static_cast<int16_t>(reduction.entries++);
    }
}

// Needs choose_palette to have run. A bin without an entry is searched by squared distance and the
// result remembered, so the first pixel met decides for the rest of its bin. Of equally near
// entries the lowest wins.
uint8_t nearest(Reduction& reduction, const uint8_t* rgb) {
    const int bin = bin_of(rgb);
    if (reduction.index[bin] >= 0) return static_cast<uint8_t>(reduction.index[bin]);
    int best = 0;
    int best_distance = 1 << 30;
    for (int entry = 0; entry < reduction.entries; ++entry) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = rgb[c] - reduction.palette[entry][c];
            distance += d * d;
        }
        if (distance < best_distance) best_distance = distance, best = entry;
    }
    reduction.index[bin] = static_cast<int16_t>(best);
    return static_cast<uint8_t>(best);
}

// Built by appending: GCC 12 warns falsely about a literal + std::string here (-Wrestrict).
std::string quoted(const std::string& text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// What the environment tells about the terminal, read as morvik's live host reads it: a
// multiplexer, 24-bit colour, and the images that the terminal database names.
TerminalPicture::Environment terminal_from_environment() {
    TerminalPicture::Environment found;
    found.multiplexer = TerminalPicture::inside_multiplexer(std::getenv("TMUX"), std::getenv("STY"),
                                                            std::getenv("TERM"));
    found.truecolor = TerminalPicture::says_truecolor(std::getenv("COLORTERM"));
    TerminalPicture::look_up_images(environ, found);
    return found;
}

}  // namespace

bool read_picture(const std::string& name, Picture& picture, std::string& problem) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        problem = std::strerror(errno);
        return false;
    }
    uint8_t start[8] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    // The signature test used up bytes, and read_targa goes on with this handle from the start;
    // the PNG and GIF readers open the file again by name. Whatever has neither signature goes to
    // read_targa, whose header test refuses other kinds.
    std::rewind(file);
    bool fine = false;
    if (got == 8 && std::memcmp(start, "\x89PNG\r\n\x1a\n", 8) == 0)
        fine = read_png(name, picture, problem);
    else if (got >= 6 &&
             (std::memcmp(start, "GIF87a", 6) == 0 || std::memcmp(start, "GIF89a", 6) == 0))
        fine = read_gif(name, picture, problem);
    else
        fine = read_targa(file, picture, problem);
    std::fclose(file);
    return fine;
}

void put_on_surface(const Picture& picture) {
    IndexedScreen::set_graphics_mode();
    // The surface shows 4:3: each of its 320 columns a 240th of the height wide, each of its 200
    // rows a 200th of it high. The picture fills the width or the height, whichever it reaches.
    const double scale = std::min(4.0 / picture.width, 3.0 / picture.height);
    const int across = std::clamp(static_cast<int>(picture.width * scale * 80 + 0.5), 1, 320);
    const int down = std::clamp(static_cast<int>(picture.height * scale * 200 / 3 + 0.5), 1, 200);
    const int left = (320 - across) / 2, top = (200 - down) / 2;
    // Each surface pixel the average of the picture's pixels it covers.
    std::vector<uint8_t> fitted(static_cast<size_t>(across) * down * 3);
    for (int y = 0; y < down; ++y) {
        const int y0 = y * picture.height / down;
        // At least one source row, even when the picture is enlarged: with 100 rows shown on 200,
        // row 0 would otherwise span 0 to 0 and `count` would be zero. With 400 rows shown on 200,
        // row 5 averages rows 10 and 11.
        const int y1 = std::max(y0 + 1, (y + 1) * picture.height / down);
        for (int x = 0; x < across; ++x) {
            const int x0 = x * picture.width / across;
            const int x1 = std::max(x0 + 1, (x + 1) * picture.width / across);
            uint64_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 3; ++c)
                        sum[c] +=
                            picture.rgb[(static_cast<size_t>(sy) * picture.width + sx) * 3 + c];
            const auto count = static_cast<uint64_t>(x1 - x0) * static_cast<uint64_t>(y1 - y0);
            for (int c = 0; c < 3; ++c)
                fitted[(static_cast<size_t>(y) * across + x) * 3 + c] =
                    static_cast<uint8_t>(sum[c] / count);
        }
    }
    auto reduction = std::make_unique<Reduction>();
    for (size_t at = 0; at < fitted.size(); at += 3) {
        const int bin = bin_of(&fitted[at]);
        ++reduction->count[bin];
        for (int c = 0; c < 3; ++c) reduction->sum[bin][c] += fitted[at + c];
    }
    choose_palette(*reduction);
    // The components go down to 6 bits and are packed with red lowest, then green, then blue:
    // (255, 128, 0) is 63 + 256 * 32 = 8255. Entries that no colour took are set to black.
    for (int entry = 0; entry < 256; ++entry) {
        const uint8_t* colour = reduction->palette[entry];
        IndexedScreen::set_palette_entry(
            static_cast<int16_t>(entry),
            (colour[0] >> 2) + 256 * (colour[1] >> 2) + 65536 * (colour[2] >> 2));
    }
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x)
            Machine::video.pixels[(top + y) * 320 + left + x] =
                nearest(*reduction, &fitted[(static_cast<size_t>(y) * across + x) * 3]);
}

int run(const std::string& name) {
    Picture picture;
    std::string problem;
    if (!read_picture(name, picture, problem))
        RenderOptions::usage_error("cannot show " + quoted(name) + ": " + printable_text(problem));
    winsize window{};
    // Two rows at least, because one is kept back below and the picture needs one.
    if (isatty(STDOUT_FILENO) != 1 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 ||
        window.ws_col == 0 || window.ws_row < 2)
        RenderOptions::usage_error("--show draws in a terminal: standard output is not one");
    put_on_surface(picture);
    // The last row stays free for the shell's prompt after the picture.
    TerminalSize size{window.ws_col, window.ws_row - 1, window.ws_xpixel,
                      window.ws_ypixel * (window.ws_row - 1) / window.ws_row};
    // With 24 rows and 480 pixels the height in `size` is 480 * 23 / 24 = 460. A terminal that
    // does not report its pixels leaves 0 there, and the last argument is then false.
    const TerminalPicture::Protocol protocol = TerminalPicture::choose_protocol(
        TerminalPicture::Choice::FROM_TERMINAL, terminal_from_environment(), false,
        size.width_px > 0 && size.height_px > 0);
    std::string out;
    TerminalPicture::encode_frame(protocol, TerminalPicture::fit_picture(size, protocol), size.rows,
                                  0, true, out);
    out += "\x1b[0m\x1b[";
    out += std::to_string(window.ws_row);
    out += ";1H";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    TerminalPicture::reset_frames();
    // Checked after fflush, so that an error in writing the buffered bytes is seen too.
    return std::ferror(stdout) != 0 ? 1 : 0;
}

}  // namespace PictureShow
