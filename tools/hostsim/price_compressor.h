// The price feed's compression of a fixed-width message: the first digit of the message code
// gives way to a code letter, each literal byte passes through the letter's substitution
// table, and runs of blanks or '=' and repeats of earlier output become two-byte items, the
// items grouped 16 to a flag word. The receiver's expansion begins with a blank in place of
// the code's first digit, so " 084..." comes back for "0084...".
#pragma once

#include <string>
#include <string_view>

namespace hostsim {

// The compressed payload of `message` (at least its four-character code) under `letter`
// ('A' to 'E' their own table, any other letter up to 'Z' the identity). Throws
// std::invalid_argument for another letter, a shorter message, or a byte the letter's table
// cannot carry (above 255 - K).
std::string CompressPayload(std::string_view message, char letter);

// What the receiver rebuilds from CompressPayload(message, letter).
std::string ExpandedForm(std::string_view message);

}  // namespace hostsim
