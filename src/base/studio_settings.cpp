/*
 * Turns the studio's settings into words and back. tone_named compares against tone_name's own
 * answers, so a tone's spelling stands in one place, while the generators' words are spelled in
 * both directions. A reader that returns false leaves its output as it was.
 */
#include "base/studio_settings.h"

#include "base/count_text.h"

const char* tone_name(PictureTone tone) {
    switch (tone) {
        case PictureTone::EQUALIZE:
            return "equalize";
        case PictureTone::STRETCH:
            return "stretch";
        case PictureTone::CLASSIC:
            break;
    }
    // CLASSIC breaks out to here, as would a value outside the enum, so the result is never null.
    return "classic";
}

bool tone_named(std::string_view name, PictureTone& tone) {
    for (const PictureTone each :
         {PictureTone::CLASSIC, PictureTone::EQUALIZE, PictureTone::STRETCH}) {
        if (name == tone_name(each)) {
            tone = each;
            return true;
        }
    }
    return false;
}

const char* generator_name(WalkGeneratorKind kind) {
    return kind == WalkGeneratorKind::LONG ? "long" : "classic";
}

bool generator_named(std::string_view name, WalkGeneratorKind& kind) {
    if (name == "classic")
        kind = WalkGeneratorKind::CLASSIC;
    else if (name == "long")
        kind = WalkGeneratorKind::LONG;
    else
        return false;
    return true;
}

bool start_named(std::string_view text, uint64_t& start) {
    // Read as every number of the programs is.
    return read_count(text, UINT64_MAX, start);
}
