#pragma once
// Values of our MORVIK_* settings come from outside: a bad one is echoed in its line on standard
// error only as plain text.
#include <string>

namespace EnvironmentValue {

// The text with control and 8-bit bytes as \xNN.
std::string printable(const char* text);

}  // namespace EnvironmentValue
