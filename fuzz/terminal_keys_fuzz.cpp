// Fuzzes the terminal's key and answer decoder with any bytes, and checks that a slow link changes
// nothing: the bytes decoded as they arrive, in pieces of one to eight bytes (waiting for the rest
// of a sequence after each piece, as the keyboard read does), give the same keys and the same
// device attribute answers as all of them decoded at once. Every key is a character or an
// extended code, and an answer of the terminal slipped in between two keystrokes is dropped whole:
// it adds one answer and no key. An answer with the colour registers is likewise taken whole.
//
// The first byte of the input chooses where the pieces end and where the answer goes; the rest is
// what the terminal sends. Every decode gets a heap block of exactly the bytes it may look at, so
// that AddressSanitizer stops any read past them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "terminal/terminal.h"

namespace {

struct Decoded {
    std::vector<KeyText> keys;
    uint32_t answers = 0;
    bool sixel_listed = false;
    // Where each keystroke began that was decoded before the end of the input was known.
    std::vector<size_t> sure_starts;
};

bool same_keys(const std::vector<KeyText>& a, const std::vector<KeyText>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].length != b[i].length || std::memcmp(a[i].chars, b[i].chars, a[i].length) != 0)
            return false;
    return true;
}

void check_key(const KeyText& key) {
    CHECK(key.length <= 2);
    if (key.length == 2) CHECK(key.chars[0] == 0 && key.chars[1] != 0);
}

// Decodes what waits in bytes[from..count) as the keyboard read does, and returns where it
// stopped: short of count only when more_may_come and the rest may begin a longer sequence.
size_t decode_waiting(const std::vector<unsigned char>& bytes, size_t from, bool more_may_come,
                      size_t stream_offset, Decoded& decoded) {
    while (from < bytes.size()) {
        const size_t count = bytes.size() - from;
        const std::unique_ptr<unsigned char[]> block(new unsigned char[count]);
        std::memcpy(block.get(), bytes.data() + from, count);
        bool lists_sixel = false;
        const size_t answer = Terminal::attributes_reply(block.get(), count, lists_sixel);
        CHECK(answer <= count);
        int registers = 0;
        const size_t registers_answer =
            Terminal::colour_registers_reply(block.get(), count, registers);
        CHECK(registers_answer <= count);
        CHECK(registers >= 0 && registers <= 100'000);
        KeyText key{};
        const size_t used = Terminal::decode_key(block.get(), count, more_may_come, key);
        CHECK(used <= count);
        if (used == 0) {
            CHECK(more_may_come);
            CHECK(answer == 0);
            CHECK(registers_answer == 0);
            break;
        }
        check_key(key);
        if (answer > 0) {
            // An answer is one sequence, taken whole, and never a key.
            CHECK(used == answer);
            CHECK(key.empty());
            ++decoded.answers;
            decoded.sixel_listed = decoded.sixel_listed || lists_sixel;
        }
        if (registers_answer > 0) {
            // The colour registers' answer likewise, whatever its final byte.
            CHECK(used == registers_answer);
            CHECK(key.empty());
        }
        if (more_may_come) decoded.sure_starts.push_back(stream_offset + from);
        if (!key.empty()) decoded.keys.push_back(key);
        from += used;
    }
    return from;
}

Decoded decode_at_once(const std::vector<unsigned char>& stream) {
    Decoded decoded;
    CHECK(decode_waiting(stream, 0, false, 0, decoded) == stream.size());
    return decoded;
}

// Pieces of one to eight bytes, their lengths drawn from the seed.
Decoded decode_in_pieces(const std::vector<unsigned char>& stream, uint32_t seed) {
    Decoded decoded;
    std::vector<unsigned char> waiting;
    size_t offset = 0;  // of waiting[0] in the stream
    size_t arrived = 0;
    while (arrived < stream.size()) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece = 1 + (seed >> 16) % 8;
        const size_t end = arrived + piece < stream.size() ? arrived + piece : stream.size();
        waiting.insert(waiting.end(), stream.begin() + static_cast<std::ptrdiff_t>(arrived),
                       stream.begin() + static_cast<std::ptrdiff_t>(end));
        arrived = end;
        const size_t used = decode_waiting(waiting, 0, true, offset, decoded);
        waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(used));
        offset += used;
    }
    CHECK(decode_waiting(waiting, 0, false, offset, decoded) == waiting.size());
    return decoded;
}

}  // namespace

void FuzzCheck::show_state() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t seed = data[0];
    const std::vector<unsigned char> stream(data + 1, data + size);

    const Decoded whole = decode_at_once(stream);
    const Decoded pieces = decode_in_pieces(stream, seed);
    CHECK(same_keys(whole.keys, pieces.keys));
    CHECK(whole.answers == pieces.answers);
    CHECK(whole.sixel_listed == pieces.sixel_listed);

    // An answer between two keystrokes, at a start decoded before the end was known (a keystroke
    // cut short by the end of the input would take the answer's first bytes as its own).
    std::vector<size_t> starts = pieces.sure_starts;
    starts.push_back(0);
    const size_t at = starts[seed % starts.size()];
    static const char ANSWER[] = "\x1b[?62;4;22c";
    std::vector<unsigned char> with_answer(stream.begin(),
                                           stream.begin() + static_cast<std::ptrdiff_t>(at));
    with_answer.insert(with_answer.end(), ANSWER, ANSWER + sizeof ANSWER - 1);
    with_answer.insert(with_answer.end(), stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.end());
    const Decoded answered = decode_at_once(with_answer);
    CHECK(same_keys(answered.keys, whole.keys));
    CHECK(answered.answers == whole.answers + 1);
    CHECK(answered.sixel_listed);
    return 0;
}
