// The byte format of every stored item: signed varints, length-prefixed single-byte strings,
// 10-byte x87 extended floats, 8-byte integers and single bytes, on a memory stream with a
// current position. Every read is checked against the bytes left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace razadur {

// A read past the end or a malformed value; the message is the one to trace.
class StreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kUnexpectedEndOfStream = "Unexpected end of stream";

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t position) { position_ = position < data_.size() ? position : data_.size(); }
  std::size_t Size() const { return data_.size(); }
  std::size_t Remaining() const { return data_.size() - position_; }
  const std::string& Bytes() const { return data_; }
  std::string TakeBytes() {
    position_ = 0;
    return std::move(data_);
  }
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  // Drops every byte from `size` on (the position stays within the bytes).
  void Truncate(std::size_t size);
  // Puts `bytes` in front of the byte at `at` (at most the size); the position moves with
  // the bytes behind it.
  void InsertAt(std::size_t at, std::string_view bytes);

  // Room for `size` bytes in all, so that a long run of writes grows the buffer once.
  void Reserve(std::size_t size) { data_.reserve(size); }

  // Writes at the position (overwriting, then growing) and moves past the bytes.
  void Write(const void* bytes, std::size_t count) {
    if (position_ == data_.size()) {
      data_.append(static_cast<const char*>(bytes), count);
      position_ += count;
    } else {
      WriteOver(bytes, count);
    }
  }
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }
  // Reads exactly `count` bytes or throws "Unexpected end of stream".
  void Read(void* bytes, std::size_t count);
  std::string_view ReadView(std::size_t count);

 private:
  void WriteOver(const void* bytes, std::size_t count);

  std::string data_;
  std::size_t position_ = 0;
};

// Collects the small values of a record and hands them to the stream in few writes: the
// same bytes as the Write routines below. Flush before the stream is used otherwise; what is
// not flushed is dropped.
class TStreamBuffer {
 public:
  explicit TStreamBuffer(TMemoryStream& stream) : stream_(stream) {}
  TStreamBuffer(const TStreamBuffer&) = delete;
  TStreamBuffer& operator=(const TStreamBuffer&) = delete;

  void VarInt(std::int32_t value);
  void Char(char value) {
    Room(1);
    bytes_[used_++] = static_cast<std::uint8_t>(value);
  }
  void Extended(double value);
  void Int64(std::int64_t value);
  // Varint length and bytes; a long text goes to the stream straight.
  void String(std::string_view text);
  void Flush() {
    stream_.Write(bytes_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kSize = 512;
  void Room(std::size_t count) {
    if (kSize - used_ < count) Flush();
  }

  TMemoryStream& stream_;
  std::size_t used_ = 0;
  std::uint8_t bytes_[kSize];
};

void WriteVarInt(TMemoryStream& stream, std::int32_t value);
// At most five bytes; a longer or overflowing varint throws.
std::int32_t ReadVarInt(TMemoryStream& stream);

void WriteStreamString(TMemoryStream& stream, std::string_view text);
// The parts joined, as one stream string, without joining them first.
void WriteStreamString(TMemoryStream& stream, std::initializer_list<std::string_view> parts);
// A negative length leaves `text` as it was; a length beyond the bytes left throws.
void ReadStreamString(TMemoryStream& stream, std::string& text);
// Moves past a stream string with the checks of ReadStreamString.
void SkipStreamString(TMemoryStream& stream);

void WriteExtended(TMemoryStream& stream, double value);
double ReadExtended(TMemoryStream& stream);

void WriteInt64(TMemoryStream& stream, std::int64_t value);
std::int64_t ReadInt64(TMemoryStream& stream);

void WriteChar(TMemoryStream& stream, char value);
char ReadChar(TMemoryStream& stream);

// The 80-bit x87 extended form of a double (little-endian, 10 bytes) and back; exact both
// ways for every double, rounding half to even when an extended has more precision.
void DoubleToExtended(double value, std::uint8_t (&bytes)[10]);
double ExtendedToDouble(const std::uint8_t (&bytes)[10]);

}  // namespace razadur
