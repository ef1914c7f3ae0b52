// Decompression of the price feed's compressed payloads. Such a payload starts with a code
// letter 'A' to 'Z' in place of the first digit of its message code; its body is a stream of
// literal bytes, each passed through the letter's substitution table, and of two-byte fill and
// copy items, steered by 16-bit flag words.
//
// Every table is built at compile time and never changes, so the receive threads decode
// while a caller's thread switches the prepared letter, without a lock.
#pragma once

#include <array>
#include <cstdint>

namespace razadur {

using TByteTable = std::array<std::uint8_t, 256>;

// The substitution table of one code letter (what the sender passes a literal through) and
// its inverse (what decodes it).
struct TSubstitution {
  char Letter;  // 'A' to 'E', or 'Z' for the identity of every other letter
  TByteTable Encode;
  TByteTable Decode;
};

// Entry 0 := 0; entries 1 to 255 - k := index + k; the last k entries := k.
constexpr void BuildRotation(TByteTable& table, int k) {
  table[0] = 0;
  for (int i = 1; i < 256; ++i) table[i] = static_cast<std::uint8_t>(i <= 255 - k ? i + k : k);
}

// Exchanges two single-bit masks in entries 1 to 255: a value with only one of the two bits
// set gets the other instead.
constexpr void SwapBits(TByteTable& table, std::uint8_t maskA, std::uint8_t maskB) {
  for (int i = 1; i < 256; ++i) {
    const std::uint8_t value = table[i];
    const bool hasA = (value & maskA) != 0;
    const bool hasB = (value & maskB) != 0;
    if (hasA != hasB) table[i] = static_cast<std::uint8_t>(value ^ maskA ^ maskB);
  }
}

// The table of a code letter: 'A' to 'E' their own, any other the identity (letter 'Z').
const TSubstitution& SubstitutionOf(char letter);

// Prepares the table of a letter for the messages that follow (nqSetEncryptionCode); any
// letter outside 'A' to 'E' prepares the identity and is recorded as 'Z'.
void SetEncryptionCode(char letter);
// The letter last prepared; 'Z' at start.
char EncryptionLetter();

// Expands `length` compressed bytes into `output`, which holds `capacity` bytes, and returns
// the expanded length. A payload whose first byte is a blank is copied unchanged. The result
// is -1, with nothing of the output to be used, when the payload is shorter than its 4-byte
// head, an item is cut by the end of the input, a copy reaches past the output written so
// far, or the output would pass `capacity`. A flag word cut by the end, or one with nothing
// after it, carries no item and ends the message.
int Decompress(const std::uint8_t* input, int length, std::uint8_t* output, int capacity);

}  // namespace razadur
