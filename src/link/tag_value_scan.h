// Finding the separators and '=' signs of a tag=value text a block of 64 bytes at a time (bit
// i of each mask stands for byte i of the block), and a tag's key among the keys of a list.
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

// Bit i set where keys[i] of the four (or sixteen) at `keys` is `key`.
inline std::uint32_t KeyMatchesIn4Plain(const std::uint32_t* keys, std::uint32_t key) {
  std::uint32_t matches = 0;
  for (std::uint32_t i = 0; i < 4; ++i) matches |= static_cast<std::uint32_t>(keys[i] == key) << i;
  return matches;
}

inline std::uint32_t KeyMatchesIn16Plain(const std::uint32_t* keys, std::uint32_t key) {
  std::uint32_t matches = 0;
  for (std::uint32_t i = 0; i < 16; ++i) matches |= static_cast<std::uint32_t>(keys[i] == key) << i;
  return matches;
}

#if defined(__SSE2__)
inline std::uint32_t KeyMatchesIn4(const std::uint32_t* keys, std::uint32_t key) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
  const __m128i same = _mm_cmpeq_epi32(block, _mm_set1_epi32(static_cast<int>(key)));
  return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same)));
}
inline std::uint32_t KeyMatchesIn16(const std::uint32_t* keys, std::uint32_t key) {
  const __m128i wanted = _mm_set1_epi32(static_cast<int>(key));
  const auto same = [&](int part) {
    return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + 4 * part)), wanted);
  };
  // The four compares narrowed to one byte a key, in order, for one mask.
  const __m128i low = _mm_packs_epi32(same(0), same(1));
  const __m128i high = _mm_packs_epi32(same(2), same(3));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}
#else
inline std::uint32_t KeyMatchesIn4(const std::uint32_t* keys, std::uint32_t key) {
  return KeyMatchesIn4Plain(keys, key);
}
inline std::uint32_t KeyMatchesIn16(const std::uint32_t* keys, std::uint32_t key) {
  return KeyMatchesIn16Plain(keys, key);
}
#endif

}  // namespace razadur
