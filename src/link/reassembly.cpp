/*
 * Turns the byte chunks of one connection into frames and hands each complete payload to the
 * session's installed processor. CopyToMainBuffer walks a chunk: a frame lying whole in it is
 * processed in place, while a split one is gathered in MainBuffer over several calls, with
 * ReassemblyIndex and SkipRemaining carrying the state between them. ProcessFrame then expands
 * compressed price-feed payloads, offers host messages to the session's hold, and calls the
 * processor. An exception from there leaves both functions, so the rest of the chunk is not
 * processed.
 */
#include "link/reassembly.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "base/debug_switches.h"
#include "link/bandwidth_monitor.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/link_services.h"
#include "link/norq_message.h"
#include "link/receive_dump.h"

namespace razadur {
namespace {

bool LogSwitchOn(TPriceSource source) {
  return DebugOn(source == TPriceSource::psHost ? kGenerateHostLog : kGeneratePriceFeedLog);
}

// The code stands after the first four bytes of a message, so a message under 8 bytes matches
// nothing. `code` must hold at least four characters, as the comparison reads that many.
bool CodeIs(const std::uint8_t* message, int length, std::string_view code) {
  return length >= 8 && std::memcmp(message + 4, code.data(), 4) == 0;
}

// Processes the payload of one frame, `length` bytes at `payload`: in the received chunk when
// the frame lay whole in it, else in MainBuffer after its header.
void ProcessFrame(TReceiveBuffers& buffers, TPriceSource source, const std::uint8_t* payload, int length) {
  std::uint8_t* const main = buffers.MainBuffer.data();
  const std::uint8_t* message = payload;
  // Reads a byte without a check: `length` must be at least 1, which CopyToMainBuffer ensures by
  // passing over empty frames.
  const std::uint8_t first = payload[0];
  // On the price feed a capital letter as the first byte marks a compressed payload; a host
  // payload is never expanded.
  if (source == TPriceSource::psPriceFeed && first >= 'A' && first <= 'Z') {
    // The expanded text goes to MainBuffer, where a gathered payload itself lies, so the input is
    // moved out first. It fits, since a payload is at most kMaxPayload bytes and DecompressBuffer
    // is kSize.
    std::memcpy(buffers.DecompressBuffer.data(), payload, static_cast<std::size_t>(length));
    const PayloadDecompressor decompress =
        buffers.Session != nullptr ? buffers.Session->Services.Decompress.load() : nullptr;
    if (decompress == nullptr) {
      TraceLine(std::string(PriceSourceName(source)) +
                " compressed message dropped: no decompression available");
      return;
    }
    const int expanded = decompress(buffers.DecompressBuffer.data(), length, main, TReceiveBuffers::kSize);
    // A bad result loses this one message and no more: the frame's bounds are already known, so
    // the next frame is still found.
    if (expanded < 0 || expanded > TReceiveBuffers::kSize) {
      WriteMsgErrorLog("Error: Compressed message of " + std::to_string(length) +
                       " bytes is malformed or does not expand into the receive buffer; skipped");
      return;
    }
    length = expanded;
    message = main;
    if (LogSwitchOn(source)) DebugDumpMessage("Decompress:", message, length);
  } else {
    // The receive trace shows MainBuffer's first two bytes: the message's, as when the message
    // was moved to its start.
    main[0] = message[0];
    if (length >= 2) main[1] = message[1];
    buffers.ContractDateMessage = CodeIs(message, length, "3658");
    const bool downloading = buffers.Session != nullptr && buffers.Session->Downloading.load();
    // Contract-date messages are left out of the dump while the session is downloading.
    if (LogSwitchOn(source) && !(buffers.ContractDateMessage && downloading)) {
      DebugDumpMessage("Recv:", message, length);
    }
  }

  // Declared outside the try so that the handler below can still put the code in its log line.
  std::string codeText;
  try {
    TLinkSession* session = buffers.Session;
    if (session == nullptr) {
      TraceLine(std::string(PriceSourceName(source)) + " message dropped: no session");
      return;
    }
    // Host messages other than 3624 may be held; when the session takes one, the processor is not
    // called for it here.
    if (source == TPriceSource::psHost && !CodeIs(message, length, "3624") &&
        session->HoldIfUpdatesLocked(
            std::string_view(reinterpret_cast<const char*>(message), static_cast<std::size_t>(length)),
            source)) {
      return;
    }
    const MessageProcessor process = session->Services.Process.load();
    if (process == nullptr) {
      TraceLine(std::string(PriceSourceName(source)) + " message dropped: no message processor");
      return;
    }
    process(*session, message, source, length, codeText);
  } catch (const std::exception& error) {
    WriteMsgErrorLog("Error: Cannot process message #" + codeText + "\r\nMessage: " + error.what());
    // Passed on through CopyToMainBuffer to the receive thread, which then stops processing this
    // socket's chunks.
    throw;
  }
}

}  // namespace

void CopyToMainBuffer(const std::uint8_t* data, int count, TReceiveBuffers& buffers,
                      TPriceSource source, const std::atomic<int>& generation) {
  TraceRoutine(RingLevel::Start, "CopyToMainBuffer", "");
  // Counted before framing, so headers and bytes that are later skipped are included.
  if (buffers.Session != nullptr) CountReceivedBytes(*buffers.Session, source, count);
  const int generationAtEntry = generation.load();
  std::uint8_t* const main = buffers.MainBuffer.data();
  if (LogSwitchOn(source)) {
    TraceLine("RcvInfo:, " + std::to_string(count) + " bytes, " +
              std::to_string(buffers.ReassemblyIndex) + " indx, " + std::to_string(generationAtEntry) +
              " resets, " + std::to_string(main[0]) + " " + std::to_string(main[1]) + " 1st two.");
  }
  int position = 0;
  while (position < count) {
    // Tested before each step because the socket can be replaced while a frame is being processed;
    // the bytes left would belong to the old stream.
    if (generation.load() != generationAtEntry) {
      buffers.ResetFrame();
      if (DebugOn(kDebugging)) TraceLine("RcvIndx:  indx reset inside loop");
      break;
    }
    if (buffers.SkipRemaining > 0) {
      const int skipped = std::min(buffers.SkipRemaining, count - position);
      buffers.SkipRemaining -= skipped;
      position += skipped;
      continue;
    }
    if (buffers.ReassemblyIndex == 0 && count - position >= kFrameHeaderSize) {
      // A frame that lies whole in the chunk is processed where it is, without a copy.
      const int whole = FrameLength(data[position], data[position + 1]);
      // With 20 bytes left and a length of 5, the test is 5 <= 18; position moves on by 7 and the
      // payload starts 5 before it, at offset 2.
      if (whole > 0 && whole <= TReceiveBuffers::kMaxPayload && whole <= count - position - kFrameHeaderSize) {
        // Leaves the header in MainBuffer just as the gathering path below would.
        main[0] = data[position];
        main[1] = data[position + 1];
        position += kFrameHeaderSize + whole;
        ProcessFrame(buffers, source, data + position - whole, whole);
        continue;
      }
    }
    // The header is gathered byte by byte, since a chunk can end between its two bytes;
    // ReassemblyIndex then stays at 1 for the next call.
    if (buffers.ReassemblyIndex < kFrameHeaderSize) {
      main[buffers.ReassemblyIndex++] = data[position++];
      if (buffers.ReassemblyIndex < kFrameHeaderSize) continue;
    }
    const int length = FrameLength(main[0], main[1]);
    // A frame without payload is passed over; the next byte starts a new header.
    if (length == 0) {
      buffers.ReassemblyIndex = 0;
      continue;
    }
    if (length > TReceiveBuffers::kMaxPayload) {
      // Passing over the whole frame keeps the stream in step without writing past the buffer.
      WriteMsgErrorLog("Error: " + std::string(PriceSourceName(source)) + " frame of " +
                       std::to_string(length) + " bytes is longer than the receive buffer of " +
                       std::to_string(TReceiveBuffers::kSize) + " bytes; skipped");
      buffers.SkipRemaining = length;
      buffers.ReassemblyIndex = 0;
      continue;
    }
    // With a length of 100 and ReassemblyIndex at 42, 40 payload bytes are in and 60 are missing;
    // if the chunk has 25 left, those are taken and the index becomes 67.
    const int missing = length - (buffers.ReassemblyIndex - kFrameHeaderSize);
    const int taken = std::min(missing, count - position);
    std::memcpy(main + buffers.ReassemblyIndex, data + position, static_cast<std::size_t>(taken));
    buffers.ReassemblyIndex += taken;
    position += taken;
    if (buffers.ReassemblyIndex - kFrameHeaderSize == length) {
      // Reset before processing, so an exception does not leave the finished frame counted as a
      // partial one.
      buffers.ReassemblyIndex = 0;
      ProcessFrame(buffers, source, main + kFrameHeaderSize, length);
    }
  }
  // Catches a change made during the chunk's last frame, after which the loop does not test again.
  if (generation.load() != generationAtEntry) buffers.ResetFrame();
  TraceRoutine(RingLevel::Exit, "CopyToMainBuffer", "");
}

}  // namespace razadur
