// TNorqMessage: the base of every message class, with its 2-byte length framing.
#pragma once

#include <cstdint>
#include <string>

#include "link/buffer.h"

namespace razadur {

// The frame header: payload length, high byte first; on receipt the top bit is ignored.
constexpr int kFrameHeaderSize = 2;
inline int FrameLength(std::uint8_t high, std::uint8_t low) { return (high & 0x7F) * 256 + low; }

class TNorqMessage {
 public:
  virtual ~TNorqMessage() = default;

  // Reads one received message of `length` bytes; classes that receive override it.
  virtual void Receive(const std::uint8_t* buffer, int length);
  // Appends the length header; derived classes then append their payload.
  virtual void FillBuffer(TDynamicBuffer& buffer);
  // True for the codes that go to the price feed: 201-204, 206, 207, 210, 211.
  virtual bool IsPriceFeedMessage() const;

  std::uint16_t MsgLength = 0;
  // Four decimal digits for fixed-width messages; empty for tag=value host messages.
  std::string MsgCode;
};

}  // namespace razadur
