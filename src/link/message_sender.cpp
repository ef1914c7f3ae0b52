/*
 * Forwards send and stop requests to whichever functions are installed at the moment of the call.
 */
#include "link/message_sender.h"

#include <atomic>

namespace razadur {
namespace {

std::atomic<FrameSender> installedSender{nullptr};
std::atomic<SocketThreadStopper> installedStopper{nullptr};

}  // namespace

void SetFrameSender(FrameSender sender) { installedSender.store(sender); }

void SetSocketThreadStopper(SocketThreadStopper stopper) { installedStopper.store(stopper); }

bool SendFrame(TLinkSession& session, TPriceSource source, FrameKind kind, std::string_view frame) {
  // One load serves both the test and the call, so an uninstall in between cannot lead to a call
  // through null.
  const FrameSender sender = installedSender.load();
  return sender != nullptr && sender(session, source, kind, frame);
}

void StopSocketThread(TLinkSession& session, TPriceSource source) {
  const SocketThreadStopper stopper = installedStopper.load();
  if (stopper != nullptr) stopper(session, source);
}

}  // namespace razadur
