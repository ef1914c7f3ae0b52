// Reassembly of the received byte stream into frames, per connection.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "base/price_source.h"

namespace razadur {

class TLinkSession;

// The reassembly state of one connection, touched only by its receive thread.
struct TReceiveBuffers {
  static constexpr int kSize = 8192;
  // The longest payload that fits after the 2-byte header.
  static constexpr int kMaxPayload = kSize - 2;

  std::array<std::uint8_t, kSize> MainBuffer{};
  std::array<std::uint8_t, kSize> DecompressBuffer{};
  // Bytes of the current frame gathered so far, header included.
  int ReassemblyIndex = 0;
  // Bytes still to pass over of a frame too long for MainBuffer.
  int SkipRemaining = 0;
  // The message in hand is a host contract-date message (3658); kept per connection.
  bool ContractDateMessage = false;
  // The session the complete messages go to; without one they are traced and dropped.
  TLinkSession* Session = nullptr;

  // Forgets any partial frame (a new socket).
  void ResetFrame() {
    ReassemblyIndex = 0;
    SkipRemaining = 0;
  }
};

// Cuts `count` bytes into frames and processes each complete one: decompression of price-feed
// payloads, holding host messages while updates are locked, else the installed processor.
// A change of `generation` (a new socket) drops the rest of the chunk and the partial frame.
// An exception from processing is logged to "MsgError.log" and passed on.
void CopyToMainBuffer(const std::uint8_t* data, int count, TReceiveBuffers& buffers,
                      TPriceSource source, const std::atomic<int>& generation);

}  // namespace razadur
