// The receive road of a plain connection: the socket's data handler queues chunks
// (ReadSocketChunk), and one receive thread per socket (TProcessBuffer) reassembles them.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "base/price_source.h"
#include "link/reassembly.h"
#include "link/receive_queue.h"

namespace razadur {

class TWSocket;

// Reads one chunk of up to 8192 bytes and queues it; the count read (below 1: nothing queued).
// The producer slows down while more than 32 chunks are waiting.
int ReadSocketChunk(TWSocket& socket, TFIFOBufferList& queue, TPriceSource source);

// What the receive thread uses of its connection. The connection outlives the thread: it joins
// the thread before it replaces or frees any of these.
struct TReceiveLink {
  TPriceSource Source = TPriceSource::psHost;
  TFIFOBufferList* ReceiveQueue = nullptr;
  TReceiveBuffers* Buffers = nullptr;
  const std::atomic<int>* Generation = nullptr;
  // Processing failed: the connection stops its handshakes and rebuilds the link. The stream
  // of this socket is out of step from there, so the thread drops the chunks that follow.
  // Chunks the socket delivered before it closed are still processed while the cycle waits:
  // they are what the peer sent before it ended the link.
  std::function<void()> Failed;
};

class TProcessBuffer {
 public:
  // Starts the thread at once.
  explicit TProcessBuffer(TReceiveLink link);
  // Terminates and joins the thread.
  ~TProcessBuffer();
  TProcessBuffer(const TProcessBuffer&) = delete;
  TProcessBuffer& operator=(const TProcessBuffer&) = delete;

  void Terminate();
  void Join();

 private:
  void Execute();
  void ProcessChunk(const TBufferData& chunk, const std::string& name);

  TReceiveLink link_;
  bool failed_ = false;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};

}  // namespace razadur
