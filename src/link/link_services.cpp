/*
 * Forwards frames and stop requests to the functions installed in the session, loading each
 * pointer once so the null test and the call see the same value.
 */
#include "link/link_services.h"

#include "link/link_session.h"

namespace razadur {

bool SendFrame(TLinkSession& session, TPriceSource source, FrameKind kind, std::string_view frame) {
  const FrameSender sender = session.Services.SendFrame.load();
  return sender != nullptr && sender(session, source, kind, frame);
}

void StopSocketThread(TLinkSession& session, TPriceSource source) {
  const SocketThreadStopper stopper = session.Services.StopSocketThread.load();
  if (stopper != nullptr) stopper(session, source);
}

}  // namespace razadur
