// The session's two connections as nqReady, nqDisconnect and the heartbeat handle them.
#pragma once

#include <memory>
#include <string>

#include "base/price_source.h"
#include "link/link_session.h"

namespace razadur {

class TClassAPI;
class TConnection;

// nqReady: makes each missing connection from entry 0 of its side's list (SSL when the side's
// setting says so), then arms the host's cycle and leaves the price feed's to the download.
// Throws when a side has no connection afterwards.
void ReadyConnections(TClassAPI& session);
// nqDisconnect: frees the host connection, then the price feed's, without callbacks.
void DisconnectConnections(TClassAPI& session);
// Empties the slot (only while it holds `expected`, when one is given) and frees its
// connection on this thread once no sender holds it any more; false when there was none to
// free. The caller holds no copy of its own.
bool FreeConnection(TSharedSlot<TConnection>& slot, std::shared_ptr<TConnection> expected = nullptr);

// Heartbeat: a socket thread asked to close both connections; each that existed is freed
// with its link-state callback from 3 to 4.
void CloseRequestedConnections(TClassAPI& session);
// Heartbeat: the host link step (address, connect-attempt event, cycle, the "NORQPLX" rule).
void SuperviseHostLink(TClassAPI& session);
// Heartbeat: the price link step (address, cycle, the link-down report).
void SupervisePriceLink(TClassAPI& session);

// Installs the session's message dispatch, decompression, frame sender, socket-thread stop and
// link hooks in its link services (done by ReadyConnections).
void InstallConnectionServices(TClassAPI& session);

}  // namespace razadur
