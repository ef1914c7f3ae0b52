/*
 * Turns payloads into length-prefixed frames and a byte stream back into payloads. The decoder
 * keeps an unfinished frame in pending_ until later reads complete it, so a split may fall
 * anywhere, even inside the header.
 */
#include "hostsim/frame_codec.h"

#include <stdexcept>

namespace hostsim {

std::string EncodeHeader(std::size_t length) {
  std::string header(2, '\0');
  header[0] = static_cast<char>((length >> 8) & 0xFF);
  header[1] = static_cast<char>(length & 0xFF);
  return header;
}

std::string EncodeFrame(std::string_view payload) {
  if (payload.size() > kMaxFramePayload) throw std::length_error("payload too long for a frame");
  std::string frame = EncodeHeader(payload.size());
  frame.append(payload);
  return frame;
}

void FrameDecoder::Feed(const char* data, std::size_t count,
                        const std::function<void(std::string)>& frame) {
  pending_.append(data, count);
  std::size_t at = 0;
  while (pending_.size() - at >= 2) {
    // The top bit of the first byte is masked off: 0x81 0x02 gives 1 * 256 + 2 = 258. The cast
    // keeps a low byte above 0x7F from counting as negative.
    const std::size_t length = (static_cast<unsigned char>(pending_[at]) & 0x7F) * 256u +
                               static_cast<unsigned char>(pending_[at + 1]);
    if (pending_.size() - at - 2 < length) break;
    frame(pending_.substr(at + 2, length));
    at += 2 + length;
  }
  pending_.erase(0, at);
}

std::string MessageCode(std::string_view payload) {
  if (payload.starts_with("Msg=")) {
    const auto end = payload.find('\x01');
    return std::string(payload.substr(4, end == std::string_view::npos ? end : end - 4));
  }
  return std::string(payload.substr(0, 4));
}

}  // namespace hostsim
