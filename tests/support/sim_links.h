// Stand-in host and price-feed connections for logon tests against the simulator: one socket
// per side to a SimServer, received frames reassembled and handed to the session's message
// classes of the logon conversation, and the library's frame sender and socket-thread
// stopper installed over them. One instance at a time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "frame/price_source.h"
#include "hostsim/sim_server.h"
#include "link/message_sender.h"
#include "link/reassembly.h"

namespace razadur {

class TWSocket;

namespace testing {

class SimLinks {
 public:
  SimLinks(hostsim::SimServer& host, hostsim::SimServer& price);
  ~SimLinks();
  SimLinks(const SimLinks&) = delete;
  SimLinks& operator=(const SimLinks&) = delete;

  // Connects a side (dropping any earlier socket), marks its connection as created and waits
  // for the link. The host then sends its handshake 3361 and, when an earlier host link was
  // lost, runs the automatic re-logon.
  bool Connect(TPriceSource source);
  // Drops a side's socket and marks its connection as gone (nqDisconnect).
  void Drop(TPriceSource source);
  int StopRequests(TPriceSource source) const;

 private:
  struct Side;
  static bool Send(TClassAPI& session, TPriceSource source, FrameKind kind, std::string_view frame);
  static void Stop(TClassAPI& session, TPriceSource source);
  static void Process(const std::uint8_t* buffer, TPriceSource source, int length,
                      std::string& codeText);
  Side& SideOf(TPriceSource source) const;

  std::unique_ptr<Side> host_;
  std::unique_ptr<Side> price_;
};

}  // namespace testing
}  // namespace razadur
