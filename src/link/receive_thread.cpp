/*
 * Moves received bytes from a socket to message processing across two threads. ReadSocketChunk
 * reads a block and queues it, pausing the producer when the queue grows long; TProcessBuffer runs
 * a thread that takes the chunks in order and passes them to CopyToMainBuffer. The first failure
 * in processing sets a flag for good: the connection is told once, and later chunks are taken from
 * the queue but not processed. The loop ends on Terminate or when the session is ending.
 */
#include "link/receive_thread.h"

#include <cstring>
#include <new>
#include <typeinfo>
#include <string>

#include "base/debug_switches.h"
#include "base/unexpected_error.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/wsocket.h"
#include "platform/clock.h"

namespace razadur {
namespace {

constexpr int kChunkSize = 8192;
constexpr int kBusyQueueLength = 32;
constexpr auto kBusyPause = std::chrono::milliseconds(5);
// Also bounds how late the thread notices that the session is ending, since that flag is polled
// between waits.
constexpr auto kIdleWait = std::chrono::milliseconds(2);

// Without buffers or a session nothing counts as ending, so the loop then runs until Terminate.
bool SessionEnding(const TReceiveLink& link) {
  const TLinkSession* session = link.Buffers != nullptr ? link.Buffers->Session : nullptr;
  return session != nullptr && session->Ending.load();
}

}  // namespace

int ReadSocketChunk(TWSocket& socket, TFIFOBufferList& queue, TPriceSource source) {
  auto block = std::make_unique<std::uint8_t[]>(kChunkSize);
  const int count = socket.Receive(block.get(), kChunkSize);
  const std::string name = PriceSourceName(source);
  if (DebugOn(kDebugging)) TraceLine(name + " recv " + std::to_string(count) + " bytes");
  if (count < 1) return count;
  // The block moves into the chunk at its full 8192 bytes; `count` tells how many of them are
  // data.
  auto chunk = std::make_unique<TBufferData>(std::move(block), count);
  try {
    queue.Push(std::move(chunk));
  } catch (const std::bad_alloc& error) {
    TraceLine("TConnection.SocketDataAvailableEx - Error adding data to buffer list. Error: " +
              std::string(error.what()));
    platform::GetClock().SleepFor(std::chrono::milliseconds(100), nullptr);
    try {
      // The same chunk can be pushed again because a failed Push leaves it with the caller.
      queue.Push(std::move(chunk));
    } catch (...) {
      return count;  // lost after one retry; the chunk is freed here
    }
  }
  if (queue.Count() > kBusyQueueLength) platform::GetClock().SleepFor(kBusyPause, nullptr);
  return count;
}

TProcessBuffer::TProcessBuffer(TReceiveLink link) : link_(std::move(link)) {
  // Started in the body, when every member is already initialised, as Execute uses them at once.
  thread_ = std::thread([this] { Execute(); });
}

TProcessBuffer::~TProcessBuffer() {
  Terminate();
  Join();
}

void TProcessBuffer::Terminate() {
  // Set before the wake, so that the woken thread finds it at its next loop test.
  terminated_ = true;
  if (link_.ReceiveQueue != nullptr) link_.ReceiveQueue->Wake();
}

void TProcessBuffer::Join() {
  // A thread cannot join itself, so a call from the receive thread returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TProcessBuffer::ProcessChunk(const TBufferData& chunk, const std::string& name) {
  TraceRoutine(RingLevel::Start, "TProcessBuffer.Execute", name);
  if (DebugOn(kDebugging)) TraceLine(name + " processing " + std::to_string(chunk.Size) + " bytes");
  if (!failed_ && !SessionEnding(link_)) {
    try {
      // Buffers and Generation are dereferenced unchecked, so the link must supply both before a
      // chunk arrives.
      CopyToMainBuffer(chunk.Data.get(), chunk.Size, *link_.Buffers, link_.Source, *link_.Generation);
    } catch (const std::exception& error) {
      TraceLine(name + " fatal message handling. Error: " + error.what());
      // Set before the callback, so later chunks are dropped even if Failed throws.
      failed_ = true;
      if (link_.Failed) link_.Failed();
    }
  }
  if (DebugOn(kDebugging)) TraceLine(name + " processing complete");
  TraceRoutine(RingLevel::Exit, "TProcessBuffer.Execute", name);
}

void TProcessBuffer::Execute() {
  const std::string name = PriceSourceName(link_.Source);
  try {
    TraceLine(name + " TProcessBuffer.Execute - Start");
    while (!terminated_ && link_.ReceiveQueue != nullptr && !SessionEnding(link_)) {
      try {
        auto chunk = link_.ReceiveQueue->PopWaiting(kIdleWait);
        if (!chunk) continue;
        ProcessChunk(*chunk, name);
      } catch (const std::exception& error) {
        // Caught inside the loop so that one failure does not end the thread.
        TraceLine(name + " TProcessBuffer.Execute - Error processing buffer. Error: " + error.what());
      }
    }
    TraceLine(name + " TProcessBuffer.Execute - End");
  } catch (const std::exception& error) {
    HandleUnexpectedError("TProcessBuffer.Execute", error.what(), typeid(error).name());
  } catch (...) {
    // An exception leaving a std::thread's function would end the process, so the last ones are
    // caught here.
    HandleUnexpectedError("TProcessBuffer.Execute", "Unknown exception", "Unknown");
  }
}

}  // namespace razadur
