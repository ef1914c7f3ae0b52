#include "link/link_session.h"

namespace razadur {

std::shared_ptr<TConnection> ConnectionOf(const TLinkSession& session, TPriceSource source) {
  return source == TPriceSource::psHost ? session.HostConnection.load() : session.PriceConnection.load();
}

}  // namespace razadur
