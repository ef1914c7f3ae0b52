#include "session/session_connections.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "session/session.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/link_services.h"
#include "link/decompression.h"
#include "link/message_dispatch.h"
#include "link/session_receivers.h"
#include "session/logon.h"
#include "session/session_ssl_connections.h"
#include "razadur.h"

namespace razadur {
namespace {

constexpr double kMillisecondsPerDay = 86'400'000.0;
constexpr std::int64_t kFirstAttemptGraceMs = 8'000;
constexpr auto kSenderWaitLimit = std::chrono::seconds(10);

TSharedSlot<TConnection>& Slot(TLinkSession& session, TPriceSource source) {
  return source == TPriceSource::psHost ? session.HostConnection : session.PriceConnection;
}

bool SendFrameOnConnection(TLinkSession& session, TPriceSource source, FrameKind kind,
                           std::string_view frame) {
  const std::shared_ptr<TConnection> connection = Slot(session, source).load();
  if (connection == nullptr) return false;
  const TSendResult result = connection->SendFrame(kind, frame);
  return result == TSendResult::Sent || result == TSendResult::Held;
}

void StopConnectionSocketThread(TLinkSession& session, TPriceSource source) {
  if (const auto connection = Slot(session, source).load()) connection->StopSocketThread();
}

std::shared_ptr<TConnection> MakeConnection(TClassAPI& session, TPriceSource source) {
  const bool host = source == TPriceSource::psHost;
  if (!(host ? session.HostSSL : session.PriceSSL)) return std::make_shared<TConnection>(session, source);
  return MakeSSLConnection(session, source);
}

// The side's connection from entry 0 of its list, unless it exists or the list is empty.
void CreateMissing(TClassAPI& session, TPriceSource source) {
  auto& slot = Slot(session, source);
  if (slot.load() != nullptr) return;
  const bool host = source == TPriceSource::psHost;
  const auto entry = (host ? session.HostAddresses : session.PriceAddresses).At(0);
  if (!entry) return;
  (host ? session.HostAddressIndex : session.PriceAddressIndex) = 0;
  auto connection = MakeConnection(session, source);
  connection->SetAddress(entry->Address, entry->Socket);
  slot.store(std::move(connection));
}

std::int64_t MillisecondsSince(platform::DateTime from) {
  return std::llround((platform::Now() - from) * kMillisecondsPerDay);
}

// Copies the entry the side's index names into the connection.
void TakeCurrentAddress(TConnection& connection, const TAddressQ& addresses, int index) {
  if (index < 0) return;
  if (const auto entry = addresses.At(static_cast<std::size_t>(index))) {
    connection.SetAddress(entry->Address, entry->Socket);
  }
}

void AttachConnectAttempt(TClassAPI& session, TConnection& connection) {
  if (connection.HasConnectAttemptHandler()) return;
  connection.SetOnConnectAttempt(
      [&session](TConnection&, TPriceSource source, platform::DateTime when) {
        session.RecordConnectAttempt(source, when);
      });
}

// Frees the host connection; what its link brought goes with it: the key of its handshake
// reply, so the next link's logon waits for that link's own key (a host started again has a
// new one), and the order IDs with a request that only this link could answer.
bool FreeHostConnection(TClassAPI& session, std::shared_ptr<TConnection> expected = nullptr) {
  if (!FreeConnection(session.HostConnection, std::move(expected))) return false;
  ExpireHostKey(session);
  session.ClearNewOrderIDs();
  session.SetOrderIDRequestState(-1);
  return true;
}

void ReportLinkDown(TPriceSource source) {
  QueueLinkState(source, NQ_LINK_CONNECTING, NQ_LINK_OTHER);
  QueueLinkState(source, NQ_LINK_OTHER, NQ_LINK_CLOSED);
}

}  // namespace

void InstallConnectionServices(TClassAPI& session) {
  TLinkServices& services = session.Services;
  services.Process = &ProcessMessage;
  services.Decompress = &Decompress;
  services.SendFrame = &SendFrameOnConnection;
  services.StopSocketThread = &StopConnectionSocketThread;
  InstallLogonConnectionHooks(session);
  // Installed on this session only, so the session each hook is given is a TClassAPI.
  services.Hooks.HostLinkReconnecting = [](TLinkSession& linked) { ExpireHostKey(static_cast<TClassAPI&>(linked)); };
  services.Hooks.HostLinkRestored = [](TLinkSession& linked) {
    ReLogonAfterReconnect(static_cast<TClassAPI&>(linked));
  };
  services.Hooks.HostKeyReceived = [](TLinkSession& linked) { ReLogonWithNewKey(static_cast<TClassAPI&>(linked)); };
}

void ReadyConnections(TClassAPI& session) {
  InstallConnectionServices(session);
  CreateMissing(session, TPriceSource::psHost);
  CreateMissing(session, TPriceSource::psPriceFeed);
  const auto host = session.HostConnection.load();
  const auto price = session.PriceConnection.load();
  if (host == nullptr) throw std::runtime_error("No host address has been set");
  if (price == nullptr) throw std::runtime_error("No price feed address has been set");
  host->ReconnectState = TProcessReconnectState::prsCreateInit;
  price->ReconnectState = TProcessReconnectState::prsCreateInit;
  session.SessionTimer.SetEnabled(true);
  host->Trigger = true;
  price->Trigger = false;
}

bool FreeConnection(TSharedSlot<TConnection>& slot, std::shared_ptr<TConnection> expected) {
  // Nobody can take a new copy now; a sender still holding one finishes its send first (a
  // send ends within the socket's retries). One held past that frees it when it lets go.
  TSharedSlot<TConnection>::Retired retired = slot.Retire(kSenderWaitLimit, std::move(expected));
  if (retired.value == nullptr) return false;
  if (!retired.unused) {
    TraceLine(std::string(PriceSourceName(retired.value->Source())) +
              " connection still in use; freed by its last user");
  }
  retired.value.reset();
  return true;
}

void DisconnectConnections(TClassAPI& session) {
  FreeHostConnection(session);
  FreeConnection(session.PriceConnection);
}

void CloseRequestedConnections(TClassAPI& session) {
  if (FreeHostConnection(session)) QueueLinkState(TPriceSource::psHost, NQ_LINK_CONNECTED, NQ_LINK_CLOSED);
  if (FreeConnection(session.PriceConnection)) {
    QueueLinkState(TPriceSource::psPriceFeed, NQ_LINK_CONNECTED, NQ_LINK_CLOSED);
  }
}

void SuperviseHostLink(TClassAPI& session) {
  auto connection = session.HostConnection.load();
  if (connection == nullptr || session.HostAddresses.Count() == 0) return;
  TakeCurrentAddress(*connection, session.HostAddresses, session.HostAddressIndex);
  AttachConnectAttempt(session, *connection);
  connection->TriggerConnection();
  const bool inSession = session.LoggedOn || session.LogonSucceeded || session.Downloading;
  if (session.AppID == "NORQPLX" && !inSession) {
    const bool overdue = session.HostFirstAttempt > 0 &&
                         MillisecondsSince(session.HostFirstAttempt) >= kFirstAttemptGraceMs;
    if (!connection->Connected || overdue) {
      // Only nqReady makes it again.
      if (FreeHostConnection(session, std::move(connection))) ReportLinkDown(TPriceSource::psHost);
      session.HostFirstAttempt = 0;
      return;
    }
  }
  if (inSession) session.HostFirstAttempt = 0;
}

void SupervisePriceLink(TClassAPI& session) {
  const auto connection = session.PriceConnection.load();
  if (connection == nullptr || session.PriceAddresses.Count() == 0) return;
  TakeCurrentAddress(*connection, session.PriceAddresses, session.PriceAddressIndex);
  connection->TriggerConnection();
  AttachConnectAttempt(session, *connection);
  if (session.LoggedOn && session.LogonSucceeded && !session.Downloading && connection->Trigger) {
    const bool overdue = session.PriceFirstAttempt > 0 &&
                         MillisecondsSince(session.PriceFirstAttempt) >= kFirstAttemptGraceMs;
    // Each loss is reported once; the flag clears when the link is up again.
    if ((!connection->Connected || overdue) && !connection->LinkDownReported.exchange(true)) {
      ReportLinkDown(TPriceSource::psPriceFeed);
      session.PriceFirstAttempt = 0;
    }
  }
  if (session.Downloading) session.PriceFirstAttempt = 0;
}

}  // namespace razadur
