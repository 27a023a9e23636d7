// The web page's script sends the scan codes of the keys that have no character: its table must
// be the keyboard's own.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/key_text.h"

namespace {

// The SCAN_CODES object of the page's script, as name: code pairs.
std::map<std::string, int> page_scan_codes() {
    std::ifstream file(MORVIK_WEB_SOURCES "/morvik-page.js");
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    const size_t begin = script.find("const SCAN_CODES = {");
    const size_t end = script.find("};", begin);
    std::map<std::string, int> codes;
    if (begin == std::string::npos || end == std::string::npos) return codes;
    // Each "name: code" pair, read by hand: <regex> draws a false uninitialised-use warning from
    // GCC 12 in the sanitizer build, where warnings are errors.
    const std::string table = script.substr(begin, end - begin);
    const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (size_t colon = table.find(':'); colon != std::string::npos;
         colon = table.find(':', colon + 1)) {
        size_t name_begin = colon;
        while (name_begin > 0 && is_word(table[name_begin - 1])) --name_begin;
        size_t digits = colon + 1;
        while (digits < table.size() && table[digits] == ' ') ++digits;
        size_t digits_end = digits;
        while (digits_end < table.size() &&
               std::isdigit(static_cast<unsigned char>(table[digits_end])))
            ++digits_end;
        if (name_begin == colon || digits_end == digits) continue;
        codes[table.substr(name_begin, colon - name_begin)] =
            std::stoi(table.substr(digits, digits_end - digits));
    }
    return codes;
}

TEST(ScanCodes, ThePagesTableIsTheKeyboards) {
    std::map<std::string, int> expected = {
        {"ArrowUp", SCAN_UP},     {"ArrowDown", SCAN_DOWN},
        {"ArrowLeft", SCAN_LEFT}, {"ArrowRight", SCAN_RIGHT},
        {"Home", SCAN_HOME},      {"End", SCAN_END},
        {"PageUp", SCAN_PAGE_UP}, {"PageDown", SCAN_PAGE_DOWN},
        {"Insert", SCAN_INSERT},  {"Delete", SCAN_DELETE},
        {"F11", SCAN_F11},        {"F12", SCAN_F12},
    };
    for (int n = 1; n <= 10; ++n)
        expected[std::string("F").append(std::to_string(n))] = SCAN_F1 + n - 1;
    EXPECT_EQ(page_scan_codes(), expected);
}

}  // namespace
