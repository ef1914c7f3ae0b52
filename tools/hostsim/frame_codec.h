// The simulator's own framing: a 2-byte big-endian payload length, then the payload.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace hostsim {

constexpr std::size_t kMaxFramePayload = 0x7FFF;

// The frame of one payload; a payload longer than the 15-bit length cannot be framed.
std::string EncodeFrame(std::string_view payload);
// A header that announces `length` bytes, with whatever payload follows it (faults).
std::string EncodeHeader(std::size_t length);

// Cuts a received byte stream into payloads, across any number of reads.
class FrameDecoder {
 public:
  void Feed(const char* data, std::size_t count, const std::function<void(std::string)>& frame);

 private:
  std::string pending_;
};

// The message code of a payload: the "Msg" field of a tag=value message, else the first four
// characters (fixed-width messages).
std::string MessageCode(std::string_view payload);

}  // namespace hostsim
