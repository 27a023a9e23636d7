/*
 * Walks a GIF record by record through giflib and gathers its screen size, global palette,
 * comments and frame count, and on request the screen's colour indices once every frame is drawn.
 * read opens the file and hands it to read_records, which sends each image to read_frame and each
 * extension to read_extension. A transparent index found in an extension travels through
 * read_records to the next frame. A failure at any step returns false with its reason in `why`,
 * and leaves in `contents` what was gathered before it.
 */
#include "render/gif_reading.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/files.h"

namespace GifReading {

namespace {

bool fail(std::string& why, const char* text) {
    why = text;
    return false;
}

bool library_failed(GifFileType* gif, std::string& why) {
    const char* text = GifErrorString(gif->Error);
    why = text != nullptr ? text : "cannot be decoded";
    return false;
}

// The rest of an extension, after its first block; a comment's blocks appended to `text`.
bool read_extension(GifFileType* gif, int code, GifByteType* block, Contents& contents,
                    int& transparent, std::string& why) {
    std::string comment;
    GraphicsControlBlock control{};
    // block[0] holds the block's length and its data starts at block + 1. If the library refuses
    // the block, the earlier transparent index stays.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
        DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
    while (block != nullptr) {
        if (code == COMMENT_EXT_FUNC_CODE) {
            comment.append(reinterpret_cast<const char*>(block + 1), block[0]);
            // Checked after each block of at most 255 bytes, so the text never grows past 65536 +
            // 255 bytes.
            if (comment.size() > 65536) return fail(why, "a comment is too long");
        }
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return library_failed(gif, why);
    }
    // The blocks make one entry: 300 bytes of text arrive as 255 and 45 and are joined here.
    if (code == COMMENT_EXT_FUNC_CODE) contents.comments.push_back(std::move(comment));
    return true;
}

// One frame: its pixels drawn onto the screen, or stepped over.
bool read_frame(GifFileType* gif, bool with_picture, Contents& contents, int transparent,
                std::vector<GifPixelType>& row, std::string& why) {
    if (DGifGetImageDesc(gif) != GIF_OK) return library_failed(gif, why);
    ++contents.frames;
    const GifImageDesc& area = gif->Image;
    if (!with_picture) {
        // The compressed blocks must be taken up to the null one before the library can read the
        // next record. Nothing is decompressed, so damaged codes go unnoticed here.
        int code_size = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return library_failed(gif, why);
        while (block != nullptr)
            if (DGifGetCodeNext(gif, &block) != GIF_OK) return library_failed(gif, why);
        return true;
    }
    // Keeps every write below inside `indices`: on a screen 100 wide, a frame at 90 of width 20
    // reaches 110 and is refused.
    if (area.Left < 0 || area.Top < 0 || area.Width <= 0 || area.Height <= 0 ||
        area.Left + area.Width > contents.width || area.Top + area.Height > contents.height)
        return fail(why, "a frame lies outside the screen");
    // Interlaced rows are not stored from top to bottom, as the loop below takes them.
    if (area.Interlace) return fail(why, "an interlaced frame");
    row.resize(static_cast<size_t>(area.Width));
    for (int y = 0; y < area.Height; ++y) {
        if (DGifGetLine(gif, row.data(), area.Width) != GIF_OK) return library_failed(gif, why);
        uint8_t* out = contents.indices.data() +
                       static_cast<size_t>(area.Top + y) * static_cast<size_t>(contents.width) +
                       static_cast<size_t>(area.Left);
        for (int x = 0; x < area.Width; ++x)
            if (row[static_cast<size_t>(x)] != transparent) out[x] = row[static_cast<size_t>(x)];
    }
    return true;
}

bool read_records(GifFileType* gif, bool with_picture, Contents& contents, std::string& why) {
    contents.width = gif->SWidth;
    contents.height = gif->SHeight;
    if (contents.width <= 0 || contents.height <= 0 || contents.width > MAX_SIDE ||
        contents.height > MAX_SIDE)
        return fail(why, "its screen is larger than 8192 x 8192");
    if (gif->SColorMap != nullptr) {
        contents.palette_entries = gif->SColorMap->ColorCount;
        for (int k = 0; k < contents.palette_entries && k < 256; ++k) {
            const GifColorType& colour = gif->SColorMap->Colors[k];
            contents.palette[k][0] = colour.Red;
            contents.palette[k][1] = colour.Green;
            contents.palette[k][2] = colour.Blue;
        }
    }
    if (with_picture)
        contents.indices.assign(
            static_cast<size_t>(contents.width) * static_cast<size_t>(contents.height), 0);
    std::vector<GifPixelType> row;
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return library_failed(gif, why);
        if (type == TERMINATE_RECORD_TYPE) return true;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // Without the picture, a comment ahead of this image is enough, so `frames` counts
            // only the images before it; otherwise the walk goes on, to a comment after the last
            // frame if need be.
            if (!with_picture && !contents.comments.empty()) return true;
            if (!read_frame(gif, with_picture, contents, transparent, row, why)) return false;
            // A graphics control block holds for one image only.
            transparent = NO_TRANSPARENT_COLOR;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return library_failed(gif, why);
            if (!read_extension(gif, code, block, contents, transparent, why)) return false;
        }
    }
}

}  // namespace

// Nothing is cleared first: frames are counted on and comments appended, so `contents` should come
// in fresh.
bool read(const std::string& name, bool with_picture, Contents& contents, std::string& why) {
    const int fd = Files::open_plain_file(name.c_str(), why);
    if (fd < 0) return false;
    int error = 0;
    // The library closes the descriptor with the file.
    GifFileType* gif = DGifOpenFileHandle(fd, &error);
    if (gif == nullptr) {
        const char* text = GifErrorString(error);
        return fail(why, text != nullptr ? text : "not a GIF file");
    }
    const bool fine = read_records(gif, with_picture, contents, why);
    DGifCloseFile(gif, &error);
    return fine;
}

}  // namespace GifReading
