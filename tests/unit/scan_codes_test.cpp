// The web page's script sends the scan codes of the keys that have no character: its table must
// be the keyboard's own.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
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
    const std::string table = script.substr(begin, end - begin);
    const std::regex pair(R"((\w+):\s*(\d+))");
    for (std::sregex_iterator it(table.begin(), table.end(), pair), last; it != last; ++it)
        codes[(*it)[1]] = std::stoi((*it)[2]);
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
