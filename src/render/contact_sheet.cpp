/*
 * Paints one picture per cell and joins them into a single 24-bit PNG whose text tells how to
 * paint each cell again. run() drives it: the options become a Plan, which is const from then on;
 * tasks paint the cells into shared memory; compose() lays them on one canvas with their labels;
 * and compress() makes the bands that are written to the file. The reading functions at the end
 * parse the text that sheet_text() and colours_line() write, so the two sides must change
 * together.
 */
#include "render/contact_sheet.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/printable_text.h"
#include "base/thousands.h"
#include "colourmap/colour_map_choice.h"
#include "colourmap/formula_maps.h"
#include "font/console_font.h"
#include "machine/clock.h"
#include "machine/files.h"
#include "machine/video.h"
#include "machine/warnings.h"
#include "render/batch_failure.h"
#include "render/batch_painting.h"
#include "render/child_processes.h"
#include "render/picture_recipe.h"
#include "render/png_file.h"
#include "render/recipe.h"
#include "render/render_options.h"
#include "render/sheet_variation.h"

namespace ContactSheet {

namespace {

using RenderOptions::RenderRequest;

// The sheet's layout: a margin of GAP pixels around and between the cells, each with a label
// strip under its picture that holds one line of the console font.
constexpr int GAP = 4;
// The 4 spare rows are LABEL_TOP above the glyphs and 2 below them.
constexpr int LABEL_HEIGHT = ConsoleFont::GLYPH_HEIGHT + 4;
constexpr int LABEL_TOP = 2;
// A dark gray around the cells, so that a picture's black edge still shows where it ends.
constexpr uint8_t BACKGROUND[3] = {24, 24, 24};
constexpr uint8_t LABEL_INK[3] = {230, 230, 230};
// The largest sheet, each side: the largest surface that --size paints, so that every program
// that reads morvik-render's pictures reads a sheet too.
constexpr int MAX_SHEET_PIXELS_SIDE = Machine::SIZED_SURFACE_MAX;

// The text can come from the command line or from a picture's text, so it goes through
// printable_text before it stands in a message.
std::string quoted(std::string_view text) {
    std::string shown = "'";
    shown += printable_text(text);
    shown += '\'';
    return shown;
}

// The sheet's own description, to be painted again and read by people.
struct Plan {
    RenderRequest base;
    SheetVariation::Variation variation;
    // Runs parallel to `labels`: index k in both is the same cell, so the two must grow together.
    std::vector<RenderRequest> cells;
    std::vector<std::string> labels;  // NAME=VALUE under each cell
    // Until lay_out() runs, `columns` is the number asked for; afterwards it is the number used.
    int columns = 0, rows = 0;
    int cell_width = 0, cell_height = 0;  // of a cell's picture, reduced
    int width = 0, height = 0;            // of the sheet
    int scale = 1;
};

// Leaves `problem` untouched when the request is fit for a sheet, so the caller must pass it empty
// and test it afterwards.
void check_sheet_output(const RenderRequest& request, std::string& problem) {
    if (request.kind != RenderOptions::OutputKind::STILL ||
        request.format != RenderOptions::OutputFormat::PNG)
        problem = "a sheet is a PNG file: name one ending in .png with -o (" +
                  quoted(request.output) + " is not)";
    else if (request.scale != 1)
        problem =
            "--scale enlarges a picture; a sheet's cells are shown at their size, or "
            "reduced with --cell-scale K";
}

// Needs base, cells, columns and scale set first, and at least one cell: with none, the columns
// would become 0 and the next line divides by them.
void lay_out(Plan& plan) {
    const int count = static_cast<int>(plan.cells.size());
    // Two cells with five columns asked for make a sheet two columns wide, without blank columns
    // at its right.
    plan.columns = std::min(plan.columns, count);
    // Rounded up so that a last, partly filled row counts: 7 cells in 3 columns give (7 + 2) / 3 =
    // 3 rows.
    plan.rows = (count + plan.columns - 1) / plan.columns;
    // The same rounding up as in reduce_by_largest(), which fills these cells; the two must agree
    // or a picture would not match its slot. The base's size serves for every cell, so no cell's
    // surface may differ from it.
    plan.cell_width = (plan.base.width + plan.scale - 1) / plan.scale;
    plan.cell_height = (plan.base.height + plan.scale - 1) / plan.scale;
    // One gap comes before the first column and one after each: three columns of 320 pixels take 4
    // + 3 x 324 = 976.
    plan.width = GAP + plan.columns * (plan.cell_width + GAP);
    plan.height = GAP + plan.rows * (plan.cell_height + LABEL_HEIGHT + GAP);
}

// Cells are numbered from 0, row by row. With 3 columns of 320 pixels, cell 4 is in column 1 and
// starts at 4 + 324 = 328.
int cell_left(const Plan& plan, int cell) {
    return GAP + cell % plan.columns * (plan.cell_width + GAP);
}

// The division must come first: it drops the remainder and leaves the row number, which is then
// multiplied by the height of a row with its label and gap.
int cell_top(const Plan& plan, int cell) {
    return GAP + cell / plan.columns * (plan.cell_height + LABEL_HEIGHT + GAP);
}

// The request of the sheet's own options; a problem, --help and --version end the run as they
// do for one picture.
RenderRequest read_or_end(std::vector<std::string> words) {
    // The pointers lead into this function's own copy of the words, which gives the parser the
    // writable strings of a usual argv.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null pointer, as main's argc does.
    return RenderOptions::read_arguments(static_cast<int>(words.size()), argv.data(),
                                         PictureRecipe::read_recipe);
}

// Every value checked and made a request before anything is painted; a problem ends the run.
Plan make_plan(const RenderModes::Modes& modes) {
    Plan plan;
    plan.base = read_or_end(std::vector<std::string>(modes.rest.begin(), modes.rest.end()));
    std::string problem;
    // Checked before the cells are made, so an unfit output is reported ahead of any problem in
    // the varied values.
    check_sheet_output(plan.base, problem);
    if (!problem.empty()) RenderOptions::usage_error(problem);
    plan.columns = modes.columns;
    plan.scale = modes.cell_scale;
    for (SheetVariation::Cell& cell : SheetVariation::cells_or_end(modes, plan.base, plan.variation,
                                                                   PictureRecipe::read_recipe)) {
        plan.cells.push_back(cell.request);
        plan.labels.push_back(std::move(cell.label));
    }
    // Only now is the number of cells known, on which the columns and rows depend.
    lay_out(plan);
    // Tested before compose() allocates three bytes for each pixel of the sheet.
    if (plan.width > MAX_SHEET_PIXELS_SIDE || plan.height > MAX_SHEET_PIXELS_SIDE)
        RenderOptions::usage_error(
            "the sheet would be " + std::to_string(plan.width) + "x" + std::to_string(plan.height) +
            " pixels, more than " + std::to_string(MAX_SHEET_PIXELS_SIDE) +
            " a side: make its cells smaller with --cell-scale K, or give fewer");
    return plan;
}

// One byte, a colour index, for each pixel of the reduced picture. Cell k's picture starts at k
// times this in the shared memory, for both paint_cell() and compose().
size_t cell_bytes(const Plan& plan) {
    return static_cast<size_t>(plan.cell_width) * static_cast<size_t>(plan.cell_height);
}

// Runs as a task of run_tasks(), and its result goes back through the shared memory at `pictures`.
// Each cell writes its own slot alone, so the tasks need no lock between them.
void paint_cell(const Plan& plan, int cell, uint8_t* pictures) {
    // Set before the surface is prepared, so that it covers the whole work on this cell. The
    // number counts from 1, as in the sheet's text.
    BatchFailure::set_context("cell " + std::to_string(cell + 1) + ", " +
                              printable_text(plan.labels[cell]));
    BatchPainting::prepare_surface(plan.cells[cell]);
    BatchPainting::paint_steps(plan.cells[cell], {});
    const Machine::SurfaceView surface = Machine::painted_surface();
    reduce_by_largest(surface.pixels, surface.width, surface.height, plan.scale,
                      pictures + static_cast<size_t>(cell) * cell_bytes(plan));
}

// A failure in a process of the run (its line already written) ends the run.
void end_if_failed(int status) {
    // A status above 128 is 128 plus a signal's number: 139 means signal 11. Other failures add no
    // line here. Whatever the status was, the run exits with 1, so callers go on only after
    // success.
    if (status == 0) return;
    if (status > 128)
        std::fprintf(stderr, "morvik-render: a process making the sheet was ended by signal %d\n",
                     status - 128);
    Files::close_all();
    std::exit(1);
}

// The size of `rgb` must be a multiple of 3, or the last copy would run past its end.
void fill(std::vector<uint8_t>& rgb, const uint8_t colour[3]) {
    for (size_t at = 0; at < rgb.size(); at += 3) std::memcpy(&rgb[at], colour, 3);
}

void draw_label(std::vector<uint8_t>& rgb, const Plan& plan, int cell,
                const ConsoleFont::Glyphs& glyphs) {
    const std::string& label = plan.labels[cell];
    // A label too long for its cell is cut, so it never runs into the next one: 320 pixels hold 40
    // characters of 8 pixels. The cut also keeps the centring below from going negative.
    const size_t fits = static_cast<size_t>(plan.cell_width / ConsoleFont::GLYPH_WIDTH);
    const std::string shown = label.substr(0, std::min(label.size(), fits));
    const int text_width = static_cast<int>(shown.size()) * ConsoleFont::GLYPH_WIDTH;
    const int left = cell_left(plan, cell) + (plan.cell_width - text_width) / 2;
    const int top = cell_top(plan, cell) + plan.cell_height + LABEL_TOP;
    for (size_t k = 0; k < shown.size(); ++k) {
        // Where char is signed, a byte from 128 up would be negative, pass the test below and
        // index before the table; the cast prevents that. Such bytes are drawn as '?', one for
        // each byte of a UTF-8 character.
        const auto code = static_cast<unsigned char>(shown[k]);
        const uint8_t* rows = glyphs.rows[code < 128 ? code : '?'];
        for (int row = 0; row < ConsoleFont::GLYPH_HEIGHT; ++row)
            for (int bit = 0; bit < ConsoleFont::GLYPH_WIDTH; ++bit) {
                // The highest bit is the leftmost pixel. Clear bits are skipped, which leaves the
                // background between the strokes.
                if ((rows[row] & (0x80 >> bit)) == 0) continue;
                const size_t x = static_cast<size_t>(left) + k * ConsoleFont::GLYPH_WIDTH +
                                 static_cast<size_t>(bit);
                const size_t y = static_cast<size_t>(top + row);
                std::memcpy(&rgb[(y * static_cast<size_t>(plan.width) + x) * 3], LABEL_INK, 3);
            }
    }
}

// The font of the labels: the console font that the window reads, else another console font of
// the system as the window takes one.
bool read_font(ConsoleFont::Glyphs& glyphs) {
    // Holds the reason why the default font failed, which the warning gives when no other font is
    // found either. A missing font does not fail the run: the label strips stay empty.
    std::string problem;
    if (ConsoleFont::read(ConsoleFont::DEFAULT_PATH, glyphs, problem)) return true;
    if (!ConsoleFont::read_other_font(ConsoleFont::OTHER_FONT_FOLDERS, glyphs).empty()) return true;
    Machine::warn(
        "cannot read the console font %s: %s, and no other 8 x 16 console font is on the system "
        "(console-setup-linux installs them); the sheet's cells have no labels",
        ConsoleFont::DEFAULT_PATH, problem.c_str());
    return false;
}

std::vector<uint8_t> compose(const Plan& plan, const uint8_t* pictures) {
    std::vector<uint8_t> rgb(static_cast<size_t>(plan.width) * static_cast<size_t>(plan.height) *
                             3);
    fill(rgb, BACKGROUND);
    ConsoleFont::Glyphs glyphs{};
    const bool labels = read_font(glyphs);
    for (int cell = 0; cell < static_cast<int>(plan.cells.size()); ++cell) {
        // Looked up anew for each cell, since the palette itself may be what varies. This is why
        // the sheet is in 24-bit colour: its cells together may need more than 256 colours.
        uint8_t colours[256][3];
        ColourMapChoice::colours_8bit(plan.cells[cell].palette, colours);
        const uint8_t* picture = pictures + static_cast<size_t>(cell) * cell_bytes(plan);
        for (int y = 0; y < plan.cell_height; ++y) {
            uint8_t* row = &rgb[(static_cast<size_t>(cell_top(plan, cell) + y) * plan.width +
                                 static_cast<size_t>(cell_left(plan, cell))) *
                                3];
            for (int x = 0; x < plan.cell_width; ++x)
                std::memcpy(row + 3 * x, colours[picture[y * plan.cell_width + x]], 3);
        }
        if (labels) draw_label(rgb, plan, cell, glyphs);
    }
    return rgb;
}

// A palette file's 256 colours as the sheet keeps them for its cell: a picture's recipe never
// opens the palette file it names (the picture's own palette gives the colours), and a sheet,
// in 24-bit colour, has no palette of its own.
std::string colours_line(int cell, const uint8_t colours[256][3]) {
    // Each colour value becomes two lower-case digits, the high half first: 200 is written "c8".
    // The 768 values make 1536 digits, the exact length that read_cell_colours() asks for.
    static const char DIGITS[] = "0123456789abcdef";
    std::string line = "colours " + std::to_string(cell + 1) + ": ";
    for (int index = 0; index < 256; ++index)
        for (int c = 0; c < 3; ++c) {
            line += DIGITS[colours[index][c] >> 4];
            line += DIGITS[colours[index][c] & 15];
        }
    return line + "\n";
}

std::string sheet_text(const Plan& plan) {
    std::string text = "sheet " + std::to_string(plan.columns) + "x" + std::to_string(plan.rows) +
                       " --vary " + plan.variation.name + " --cell-scale " +
                       std::to_string(plan.scale) + "\n";
    for (int cell = 0; cell < static_cast<int>(plan.cells.size()); ++cell) {
        const RenderRequest& request = plan.cells[cell];
        // The second of three 320 x 200 cells across reads "cell 2 320x200+328+4: " and then its
        // recipe. read_cells() takes this form and no other.
        text += "cell " + std::to_string(cell + 1) + " " + std::to_string(plan.cell_width) + "x" +
                std::to_string(plan.cell_height) + "+" + std::to_string(cell_left(plan, cell)) +
                "+" + std::to_string(cell_top(plan, cell)) + ": " +
                Recipe::text(request, request.steps, false) + "\n";
        // Only passed to the lookup and not read afterwards: the result says whether the palette's
        // name is enough to find its colours, or they must be written out.
        uint8_t named[256][3];
        if (request.palette.kind == ColourMapChoice::ColourMap::OWN_COLOURS &&
            !FormulaMaps::colours_named(request.palette_name, named))
            text += colours_line(cell, request.palette.own);
    }
    return text;
}

// The sheet's rows are compressed in bands of this many rows, as many at once as there are
// processes; the bands do not depend on the number of processes, so neither does the file.
constexpr int BAND_ROWS = 64;

// The returned bands point into `shared`, so the caller must keep that memory until they are
// written and then release it with `shared_bytes`.
std::vector<PngFile::Band> compress(const Plan& plan, const std::vector<uint8_t>& rgb, int jobs,
                                    uint8_t*& shared, size_t& shared_bytes) {
    // Rounded up: 1000 rows make 16 bands, the last of 1000 - 960 = 40 rows.
    const int bands = (plan.height + BAND_ROWS - 1) / BAND_ROWS;
    const auto width = static_cast<uint32_t>(plan.width);
    const size_t capacity = PngFile::band_capacity(width, BAND_ROWS);
    // Each band's slot: its Band record, then its compressed bytes.
    const size_t slot = (sizeof(PngFile::Band) + capacity + 63) / 64 * 64;
    shared_bytes = slot * static_cast<size_t>(bands);
    shared = ChildProcesses::shared_memory(shared_bytes);
    uint8_t* slots = shared;
    end_if_failed(ChildProcesses::run_tasks(bands, jobs, [&](int band) {
        const int first = band * BAND_ROWS;
        const int rows = std::min(BAND_ROWS, plan.height - first);
        uint8_t* at = slots + slot * static_cast<size_t>(band);
        // The flag is true for the last band alone, after which the image data ends.
        const PngFile::Band made = PngFile::compress_band(
            rgb.data() + static_cast<size_t>(first) * width * 3, width, static_cast<uint32_t>(rows),
            band + 1 == bands, at + sizeof(PngFile::Band));
        std::memcpy(at, &made, sizeof made);
    }));
    // Gathered by band number, so the order in which the tasks finished does not matter.
    std::vector<PngFile::Band> made(static_cast<size_t>(bands));
    for (int band = 0; band < bands; ++band) {
        std::memcpy(&made[band], slots + slot * static_cast<size_t>(band), sizeof(PngFile::Band));
        // The pointer was the process's that made it; the bytes are where it put them here too.
        made[band].compressed = slots + slot * static_cast<size_t>(band) + sizeof(PngFile::Band);
    }
    return made;
}

// The sink given to PngFile::write_truecolour; its bytes go to the file that run() has begun by
// then.
void write_piece(const uint8_t* bytes, size_t count) {
    Files::write_bytes(bytes, count);
}

}  // namespace

// Taking the largest index keeps a single pixel painted on index 0 visible, where picking one
// pixel of each block could lose it. `scale` must be at least 1. For a width of 5 and a scale of 2
// there are 3 blocks across, the last one pixel wide.
void reduce_by_largest(const uint8_t* indices, int width, int height, int scale, uint8_t* out) {
    const int across = (width + scale - 1) / scale;
    const int down = (height + scale - 1) / scale;
    if (scale == 1) {
        std::memcpy(out, indices, static_cast<size_t>(width) * static_cast<size_t>(height));
        return;
    }
    for (int row = 0; row < down; ++row) {
        uint8_t* out_row = out + static_cast<size_t>(row) * across;
        // 0 is the least index, so it is the right start for a running maximum, and `out` need not
        // be cleared by the caller.
        std::memset(out_row, 0, static_cast<size_t>(across));
        for (int y = row * scale; y < std::min(height, (row + 1) * scale); ++y) {
            const uint8_t* in = indices + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x)
                out_row[x / scale] = std::max(out_row[x / scale], in[x]);
        }
    }
}

// On failure `cells` may still hold those read before the bad line, so only a true result makes it
// usable.
bool read_cells(std::string_view text, std::vector<Cell>& cells, std::string& problem) {
    cells.clear();
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes all that remains, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Passes over the "sheet" and "colours" lines, which stand among the cells.
        if (line.substr(0, 5) != "cell ") continue;
        // Cells must be numbered 1, 2, 3 and so on without a gap or a repeat.
        const std::string expected = "cell " + std::to_string(cells.size() + 1) + " ";
        // The first ": " ends the rectangle, so a recipe may contain another one.
        const size_t colon = line.find(": ");
        Cell cell;
        int read = 0;
        const std::string geometry(line.substr(0, colon));
        // The order of the tests matters: the first two make sure that the geometry is longer than
        // or as long as the prefix, so the scan starts inside the string. %n does not count among
        // the 4 results; it stores the characters read, 13 for "320x200+328+4", and any left over
        // make the line invalid.
        if (line.substr(0, expected.size()) != expected || colon == std::string_view::npos ||
            std::sscanf(geometry.c_str() + expected.size(), "%dx%d+%d+%d%n", &cell.width,
                        &cell.height, &cell.x, &cell.y, &read) != 4 ||
            static_cast<size_t>(read) != geometry.size() - expected.size()) {
            problem = "line " + quoted(line.substr(0, 40)) + " is not a cell of a sheet";
            return false;
        }
        cell.recipe = std::string(line.substr(colon + 2));
        cells.push_back(cell);
    }
    if (cells.empty()) problem = "it lists no cells";
    return !cells.empty();
}

// A line of the wrong length is passed over, but a wrong digit ends the search with false, and
// `colours` may then be partly overwritten.
bool read_cell_colours(std::string_view text, int cell, uint8_t colours[256][3]) {
    const std::string start = "colours " + std::to_string(cell) + ": ";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // The ": " at the end of `start` keeps cell 1 from matching the line of cell 12.
        if (line.substr(0, start.size()) != start || line.size() != start.size() + 256 * 6)
            continue;
        // Value k belongs to colour k / 3 and channel k % 3: k = 4 is the green of colour 1.
        for (size_t k = 0; k < 256 * 3; ++k) {
            uint8_t value = 0;
            const char* digits = line.data() + start.size() + 2 * k;
            // from_chars stops at the first character that is no hexadecimal digit, so both were
            // digits only if it got past the second.
            if (std::from_chars(digits, digits + 2, value, 16).ptr != digits + 2) return false;
            colours[k / 3][k % 3] = value;
        }
        return true;
    }
    return false;
}

int run(const RenderModes::Modes& modes) {
    const Plan plan = make_plan(modes);
    // The name is tried before the painting, but the file is begun only once everything is
    // compressed, so a task that fails ends the run before that.
    Files::try_file(plan.base.output);
    const int cells = static_cast<int>(plan.cells.size());
    const int jobs = ChildProcesses::jobs_for(modes.jobs, cells);
    const size_t pictures_bytes = static_cast<size_t>(cells) * cell_bytes(plan);
    uint8_t* pictures = ChildProcesses::shared_memory(pictures_bytes);
    const int64_t start_ns = Machine::now_ns();
    end_if_failed(ChildProcesses::run_tasks(cells, jobs,
                                            [&](int cell) { paint_cell(plan, cell, pictures); }));
    // Times the painting alone, without composing, compressing or writing.
    const double seconds = static_cast<double>(Machine::now_ns() - start_ns) / 1e9;
    // What follows concerns the whole sheet, so a cell's name must not stay attached to it.
    BatchFailure::set_context("");

    const std::vector<uint8_t> rgb = compose(plan, pictures);
    // compose() has turned the indices into colours in `rgb`, so nothing reads them any more.
    ChildProcesses::release_shared(pictures, pictures_bytes);
    uint8_t* compressed = nullptr;
    size_t compressed_bytes = 0;
    const std::vector<PngFile::Band> bands =
        compress(plan, rgb, ChildProcesses::jobs_for(modes.jobs, plan.height / BAND_ROWS + 1),
                 compressed, compressed_bytes);
    Files::begin_file(plan.base.output);
    PngFile::write_truecolour(
        static_cast<uint32_t>(plan.width), static_cast<uint32_t>(plan.height), bands,
        {{"Software", PictureRecipe::software()}, {PNG_KEYWORD, sheet_text(plan)}}, write_piece);
    Files::finish_file();
    // Not before the file is finished: the bands being written point into this memory.
    ChildProcesses::release_shared(compressed, compressed_bytes);
    if (plan.base.stats)
        std::printf("%d cells of %s steps painted in %.3f s on %d %s; sheet %dx%d\n", cells,
                    with_thousands(plan.base.steps).c_str(), seconds, jobs,
                    jobs == 1 ? "process" : "processes", plan.width, plan.height);
    return 0;
}

}  // namespace ContactSheet
