/*
 * Finds a session's connections and queues object-status news for its UUID thread, copying the
 * texts so the caller's views may end.
 */
#include "link/link_session.h"

#include "link/connection.h"

namespace razadur {

std::shared_ptr<TConnection> ConnectionOf(const TLinkSession& session, TPriceSource source) {
  return source == TPriceSource::psHost ? session.HostConnection.load() : session.PriceConnection.load();
}

void TLinkSession::QueueUUIDMessage(std::string_view action, std::string_view uuids) {
  UUIDMessages.Add(TUUIDMessage{std::string(action), std::string(uuids)});
}

void TLinkSession::StartUUIDMessageThread() { UUIDMessageThread.Wake(); }

bool LinkConnected(const TLinkSession& session, TPriceSource source) {
  // The shared pointer keeps the connection alive between the null test and the read of its flag.
  const std::shared_ptr<TConnection> connection = ConnectionOf(session, source);
  return connection != nullptr && connection->Connected;
}

}  // namespace razadur
