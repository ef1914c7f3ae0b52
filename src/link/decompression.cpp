#include "link/decompression.h"

#include <algorithm>
#include <atomic>

namespace razadur {
namespace {

// K of at most 129 keeps the bytes 1 to 126 apart, so every ASCII text survives the table;
// the bytes above 255 - K all encode as K and decode as 255.
struct TLetterParameters {
  char letter;
  int k;
  std::uint8_t maskA;
  std::uint8_t maskB;
};

constexpr std::array<TLetterParameters, 6> kLetters = {{
    {'A', 17, 0x01, 0x10},
    {'B', 41, 0x02, 0x20},
    {'C', 64, 0x04, 0x40},
    {'D', 97, 0x08, 0x80},
    {'E', 129, 0x01, 0x80},
    {'Z', 0, 0, 0},  // every other letter: the identity
}};

constexpr TSubstitution MakeSubstitution(const TLetterParameters& parameters) {
  TSubstitution table{parameters.letter, {}, {}};
  BuildRotation(table.Encode, parameters.k);
  if (parameters.maskA != 0) SwapBits(table.Encode, parameters.maskA, parameters.maskB);
  // Ascending, so the highest index wins where two map to one value; a value no index maps
  // to decodes as 0.
  for (int i = 0; i < 256; ++i) table.Decode[table.Encode[i]] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::array<TSubstitution, kLetters.size()> MakeSubstitutions() {
  std::array<TSubstitution, kLetters.size()> tables{};
  for (std::size_t i = 0; i < kLetters.size(); ++i) tables[i] = MakeSubstitution(kLetters[i]);
  return tables;
}

constexpr std::array<TSubstitution, kLetters.size()> kSubstitutions = MakeSubstitutions();
constexpr const TSubstitution& kIdentity = kSubstitutions.back();

std::atomic<const TSubstitution*> prepared{&kIdentity};

constexpr std::uint8_t kBlank = ' ';
constexpr int kHeadSize = 4;
constexpr int kBlankFill = 1;
constexpr int kEqualsFill = 2;

// The table for a message's letter: the prepared one when the letters match, else its own.
const TSubstitution& DecodingTableOf(std::uint8_t letter) {
  const TSubstitution* table = prepared.load(std::memory_order_acquire);
  if (table->Letter == static_cast<char>(letter)) return *table;
  return SubstitutionOf(static_cast<char>(letter));
}

}  // namespace

const TSubstitution& SubstitutionOf(char letter) {
  if (letter >= 'A' && letter <= 'E') return kSubstitutions[static_cast<std::size_t>(letter - 'A')];
  return kIdentity;
}

void SetEncryptionCode(char letter) { prepared.store(&SubstitutionOf(letter), std::memory_order_release); }

char EncryptionLetter() { return prepared.load(std::memory_order_acquire)->Letter; }

int Decompress(const std::uint8_t* input, int length, std::uint8_t* output, int capacity) {
  if (input == nullptr || output == nullptr || length < 1) return -1;
  if (input[0] == kBlank) {
    if (length > capacity) return -1;
    std::copy_n(input, length, output);
    return length;
  }
  if (length < kHeadSize || capacity < kHeadSize) return -1;
  const TByteTable& decode = DecodingTableOf(input[0]).Decode;
  output[0] = kBlank;
  std::copy_n(input + 1, kHeadSize - 1, output + 1);

  int in = kHeadSize;
  int out = kHeadSize;
  unsigned flags = 0;
  int bits = 0;
  while (in < length) {
    if (bits == 0) {
      if (length - in < 2) break;
      flags = input[in] | static_cast<unsigned>(input[in + 1]) << 8;
      in += 2;
      bits = 16;
      if (in == length) break;
    }
    if ((flags & 1) != 0) {
      if (length - in < 2) return -1;
      const int count = (input[in] & 0x0F) + 1;
      const int offset = (input[in] & 0xF0) * 16 + input[in + 1];
      in += 2;
      if (count > capacity - out) return -1;
      if (offset == kBlankFill) {
        std::fill_n(output + out, count, kBlank);
      } else if (offset == kEqualsFill) {
        std::fill_n(output + out, count, static_cast<std::uint8_t>('='));
      } else {
        // Only output already written may be repeated; the source then never overlaps.
        if (offset + count > out) return -1;
        std::copy_n(output + offset, count, output + out);
      }
      out += count;
    } else {
      if (out >= capacity) return -1;
      output[out++] = decode[input[in++]];
    }
    flags >>= 1;
    --bits;
  }
  return out;
}

}  // namespace razadur
