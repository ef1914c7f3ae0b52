// Finding the separators and '=' signs of a tag=value text a block of 64 bytes at a time (bit
// i of each mask stands for byte i of the block).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace razadur {

inline constexpr std::size_t kScanBlock = 64;

struct TScanMasks {
  std::uint64_t separators;
  std::uint64_t equals;
};

// One byte at a time, for any machine.
inline TScanMasks ScanBlockPlain(const char* block) {
  TScanMasks masks{0, 0};
  for (std::size_t i = 0; i < kScanBlock; ++i) {
    masks.separators |= static_cast<std::uint64_t>(block[i] == '\x01') << i;
    masks.equals |= static_cast<std::uint64_t>(block[i] == '=') << i;
  }
  return masks;
}

#if defined(__SSE2__)
// Sixteen bytes a compare. Every x86-64 machine has SSE2; wider registers would save a few
// instructions a block, which is not where a message's time goes.
inline TScanMasks ScanBlock(const char* block) {
  const __m128i separator = _mm_set1_epi8('\x01');
  const __m128i equalsSign = _mm_set1_epi8('=');
  TScanMasks masks{0, 0};
  for (int part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
    const auto separators = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, separator)));
    const auto equals = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, equalsSign)));
    masks.separators |= static_cast<std::uint64_t>(separators) << (16 * part);
    masks.equals |= static_cast<std::uint64_t>(equals) << (16 * part);
  }
  return masks;
}
#else
inline TScanMasks ScanBlock(const char* block) { return ScanBlockPlain(block); }
#endif

// Bit i set where byte i of the sixteen at `bytes` is '='.
inline std::uint32_t EqualsSignsIn16Plain(const char* bytes) {
  std::uint32_t signs = 0;
  for (std::uint32_t i = 0; i < 16; ++i) signs |= static_cast<std::uint32_t>(bytes[i] == '=') << i;
  return signs;
}

#if defined(__SSE2__)
inline std::uint32_t EqualsSignsIn16(const char* bytes) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('='))));
}
#else
inline std::uint32_t EqualsSignsIn16(const char* bytes) { return EqualsSignsIn16Plain(bytes); }
#endif

}  // namespace razadur
