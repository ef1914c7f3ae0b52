/*
 * Encodes and decodes the primitive values of stored items on a byte string with one current
 * position. Writers append or overwrite at that position, and readers all go through ReadView,
 * which checks the length before it moves. TStreamBuffer gathers small values in a fixed array and
 * must be flushed before its stream is used directly, or the bytes land out of order. The
 * extended-float conversions work on bit patterns alone, so they do not depend on the host's
 * floating-point format beyond a 64-bit IEEE double.
 */
#include "model/stream_codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace razadur {

// Replaces the bytes that exist and appends the rest: with 10 bytes, position 8 and a count of 5,
// two are overwritten, three are appended and the position becomes 13. The position never exceeds
// the size, so the subtraction cannot wrap.
void TMemoryStream::WriteOver(const void* bytes, std::size_t count) {
  if (count == 0) return;
  const char* source = static_cast<const char*>(bytes);
  const std::size_t overlap = std::min(count, data_.size() - position_);
  std::memcpy(data_.data() + position_, source, overlap);
  data_.append(source + overlap, count - overlap);
  position_ += count;
}

void TMemoryStream::Truncate(std::size_t size) {
  if (size >= data_.size()) return;
  data_.resize(size);
  position_ = std::min(position_, size);
}

// A position equal to `at` moves too, so the next read still starts at the byte it would have read
// before the insertion.
void TMemoryStream::InsertAt(std::size_t at, std::string_view bytes) {
  at = std::min(at, data_.size());
  data_.insert(at, bytes);
  if (position_ >= at) position_ += bytes.size();
}

// ReadView throws before anything is copied, so a short stream leaves both the destination and the
// position unchanged.
void TMemoryStream::Read(void* bytes, std::size_t count) {
  std::memcpy(bytes, ReadView(count).data(), count);
}

// The view points into the stream's own buffer and holds only until the bytes are next changed.
// Comparing with the bytes left, instead of adding to the position, keeps a huge count from
// overflowing.
std::string_view TMemoryStream::ReadView(std::size_t count) {
  if (count > Remaining()) throw StreamError(kUnexpectedEndOfStream);
  std::string_view view(data_.data() + position_, count);
  position_ += count;
  return view;
}

namespace {

// The signed varint of `value` into `bytes` (room for five); returns the count.
std::size_t EncodeVarInt(std::int32_t value, std::uint8_t* bytes) {
  const bool negative = value < 0;
  std::uint32_t magnitude = negative ? ~static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  std::size_t count = 0;
  std::uint8_t first = static_cast<std::uint8_t>(magnitude & 0x3F);
  if (negative) first |= 0x40;
  magnitude >>= 6;
  if (magnitude != 0) first |= 0x80;
  bytes[count++] = first;
  while (magnitude != 0) {
    std::uint8_t next = static_cast<std::uint8_t>(magnitude & 0x7F);
    magnitude >>= 7;
    if (magnitude != 0) next |= 0x80;
    bytes[count++] = next;
  }
  return count;
}

}  // namespace

void WriteVarInt(TMemoryStream& stream, std::int32_t value) {
  std::uint8_t bytes[5];
  stream.Write(bytes, EncodeVarInt(value, bytes));
}

void TStreamBuffer::VarInt(std::int32_t value) {
  // The encoder writes straight into the buffer, so room for the longest form is made first.
  Room(5);
  used_ += EncodeVarInt(value, bytes_ + used_);
}

void TStreamBuffer::Extended(double value) {
  Room(10);
  std::uint8_t bytes[10];
  DoubleToExtended(value, bytes);
  std::memcpy(bytes_ + used_, bytes, sizeof bytes);
  used_ += sizeof bytes;
}

void TStreamBuffer::Int64(std::int64_t value) {
  Room(8);
  const auto bits = static_cast<std::uint64_t>(value);
  // Shifting puts the low byte first whatever the byte order of the host.
  for (int i = 0; i < 8; ++i) bytes_[used_++] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void TStreamBuffer::String(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw StreamError("String too long for stream");
  VarInt(static_cast<std::int32_t>(text.size()));
  // A text of more than 256 bytes bypasses the buffer. The flush must come first, so that the
  // length and the earlier values precede the text in the stream.
  if (text.size() > kSize / 2) {
    Flush();
    stream_.Write(text);
    return;
  }
  Room(text.size());
  std::memcpy(bytes_ + used_, text.data(), text.size());
  used_ += text.size();
}

// Reverses EncodeVarInt: A4 01 gives 36 from the first byte and 1 << 6 from the second, together
// 100.
std::int32_t ReadVarInt(TMemoryStream& stream) {
  std::uint8_t byte = static_cast<std::uint8_t>(ReadChar(stream));
  const bool negative = (byte & 0x40) != 0;
  std::uint32_t magnitude = byte & 0x3F;
  int shift = 6;
  for (int index = 1; (byte & 0x80) != 0; ++index) {
    if (index == 5) throw StreamError("Invalid variable-length integer");
    byte = static_cast<std::uint8_t>(ReadChar(stream));
    // The fifth byte holds bits 27 to 31 only.
    if (index == 4 && (byte & 0x7F) > 0x1F) throw StreamError("Invalid variable-length integer");
    magnitude |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    shift += 7;
  }
  // The complement is taken once all the bits are in, as the writer complemented the whole value
  // before splitting it.
  if (negative) magnitude = ~magnitude;
  return static_cast<std::int32_t>(magnitude);
}

void WriteStreamString(TMemoryStream& stream, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw StreamError("String too long for stream");
  WriteVarInt(stream, static_cast<std::int32_t>(text.size()));
  stream.Write(text);
}

// The length stands in front of the text, so the parts are summed and the limit is checked before
// the first byte is written.
void WriteStreamString(TMemoryStream& stream, std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (const std::string_view part : parts) length += part.size();
  if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw StreamError("String too long for stream");
  WriteVarInt(stream, static_cast<std::int32_t>(length));
  for (const std::string_view part : parts) stream.Write(part);
}

// A length of 0 empties `text`, unlike a negative one.
void ReadStreamString(TMemoryStream& stream, std::string& text) {
  const std::int32_t length = ReadVarInt(stream);
  if (length < 0) return;
  text.assign(stream.ReadView(static_cast<std::size_t>(length)));
}

void SkipStreamString(TMemoryStream& stream) {
  const std::int32_t length = ReadVarInt(stream);
  if (length > 0) stream.ReadView(static_cast<std::size_t>(length));
}

namespace {

// v >> shift (1..63) rounded half to even.
std::uint64_t ShiftRoundEven(std::uint64_t value, int shift) {
  const std::uint64_t quotient = value >> shift;
  const std::uint64_t remainder = value & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) return quotient + 1;
  return quotient;
}

}  // namespace

void DoubleToExtended(double value, std::uint8_t (&bytes)[10]) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t mantissa = 0;
  int extendedExponent = 0;
  if (exponent == 0x7FF) {
    extendedExponent = 0x7FFF;
    // Infinity has just the top mantissa bit set; a NaN also gets the quiet bit and keeps its
    // payload.
    mantissa = fraction == 0 ? (std::uint64_t{1} << 63) : ((std::uint64_t{3} << 62) | (fraction << 11));
  } else if (exponent != 0) {
    extendedExponent = exponent - 1023 + 16383;
    // The extended form stores the leading 1 that a double implies. 1.0 gets the exponent 16383
    // and a mantissa with only bit 63 set.
    mantissa = (std::uint64_t{1} << 63) | (fraction << 11);
  } else if (fraction != 0) {
    // A subnormal double becomes a normal extended: its highest set bit is moved up to bit 63 and
    // the exponent makes up for it. The smallest one, fraction 1, gets the exponent 15309.
    const int top = 63 - std::countl_zero(fraction);
    mantissa = fraction << (63 - top);
    extendedExponent = top - 1074 + 16383;
  }
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  const std::uint16_t signExponent =
      static_cast<std::uint16_t>((negative ? 0x8000 : 0) | extendedExponent);
  bytes[8] = static_cast<std::uint8_t>(signExponent & 0xFF);
  bytes[9] = static_cast<std::uint8_t>(signExponent >> 8);
}

double ExtendedToDouble(const std::uint8_t (&bytes)[10]) {
  std::uint64_t mantissa = 0;
  for (int i = 0; i < 8; ++i) mantissa |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  const std::uint16_t signExponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
  const std::uint64_t sign = static_cast<std::uint64_t>(signExponent >> 15) << 63;
  const int exponent = signExponent & 0x7FFF;
  const std::uint64_t infinity = std::uint64_t{0x7FF} << 52;
  if (exponent == 0x7FFF) {
    const std::uint64_t payload = mantissa & ~(std::uint64_t{1} << 63);
    if (payload == 0) return std::bit_cast<double>(sign | infinity);
    // The quiet bit is forced on, because a payload held only in the 11 dropped bits would
    // otherwise turn the NaN into infinity.
    return std::bit_cast<double>(sign | infinity | (std::uint64_t{1} << 51) | ((payload >> 11) & ((std::uint64_t{1} << 52) - 1)));
  }
  // Zero keeps its sign. It must leave here, as the search for the highest set bit below needs one
  // to exist.
  if (mantissa == 0) return std::bit_cast<double>(sign);
  const int top = 63 - std::countl_zero(mantissa);
  // value = mantissa * 2^(exponent - 16383 - 63) = 1.f * 2^unbiased
  const int unbiased = exponent - 16383 - 63 + top;
  if (unbiased > 1023) return std::bit_cast<double>(sign | infinity);
  if (unbiased >= -1022) {
    std::uint64_t significand = 0;
    int resultExponent = unbiased;
    if (top > 52) {
      significand = ShiftRoundEven(mantissa, top - 52);
      // Rounding 53 one-bits up carries into a 54th; halving the significand and raising the
      // exponent restores the form, and may itself overflow to infinity.
      if (significand == (std::uint64_t{1} << 53)) {
        significand >>= 1;
        resultExponent += 1;
        if (resultExponent > 1023) return std::bit_cast<double>(sign | infinity);
      }
    } else {
      significand = mantissa << (52 - top);
    }
    const std::uint64_t biased = static_cast<std::uint64_t>(resultExponent + 1023);
    return std::bit_cast<double>(sign | (biased << 52) | (significand & ((std::uint64_t{1} << 52) - 1)));
  }
  // Subnormal result: the number of 2^-1074 units, rounded half to even.
  const int shift = -(exponent - 16383 - 63 + 1074);
  std::uint64_t units = 0;
  if (shift <= 0) {
    // No bit is lost, since a value in this range is less than 2^52 units.
    units = mantissa << -shift;
  } else if (shift < 64) {
    units = ShiftRoundEven(mantissa, shift);
  } else if (shift == 64) {
    // Half a unit is 2^63 here; an exact tie goes to the even 0. A larger shift leaves less than
    // half a unit, hence 0.
    units = mantissa > (std::uint64_t{1} << 63) ? 1 : 0;
  }
  // If rounding reaches 2^52 units, the carry lands in the exponent field and gives the smallest
  // normal double, as it should.
  return std::bit_cast<double>(sign | units);
}

void WriteExtended(TMemoryStream& stream, double value) {
  std::uint8_t bytes[10];
  DoubleToExtended(value, bytes);
  stream.Write(bytes, sizeof bytes);
}

double ReadExtended(TMemoryStream& stream) {
  std::uint8_t bytes[10];
  stream.Read(bytes, sizeof bytes);
  return ExtendedToDouble(bytes);
}

void WriteInt64(TMemoryStream& stream, std::int64_t value) {
  std::uint8_t bytes[8];
  const auto bits = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  stream.Write(bytes, sizeof bytes);
}

std::int64_t ReadInt64(TMemoryStream& stream) {
  std::uint8_t bytes[8];
  stream.Read(bytes, sizeof bytes);
  std::uint64_t bits = 0;
  // Each byte is widened before the shift, as shifting an int this far would be undefined.
  for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return static_cast<std::int64_t>(bits);
}

void WriteChar(TMemoryStream& stream, char value) { stream.Write(&value, 1); }

char ReadChar(TMemoryStream& stream) { return stream.ReadView(1)[0]; }

}  // namespace razadur
