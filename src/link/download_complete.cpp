#include "link/download_complete.h"

#include <mutex>

#include "base/callback_queue.h"
#include "base/client_path.h"
#include "link/link_session.h"
#include "base/trace.h"
#include "link/connection.h"
#include "link/fixed_width.h"
#include "link/host_requests.h"
#include "link/positional_subscription.h"
#include "model/contract_data_thread.h"
#include "model/contract_queue.h"
#include "model/report_queue.h"
#include "platform/files.h"
#include "base/number_text.h"

namespace razadur {
namespace {

// The price feed connects now that the download is done.
void ArmPriceConnection(const TLinkSession& session) {
  if (const auto price = ConnectionOf(session, TPriceSource::psPriceFeed)) {
    price->Trigger = !price->Connected;
  }
}

// The first bandwidth period starts at the end of the first download.
void MarkFirstDownload(TLinkSession& session) {
  if (session.FirstDownloadDone.exchange(true)) return;
  std::lock_guard lock(session.BandwidthLock);
  session.BandwidthStart = platform::Now();
}

// Positions loaded from the data file keep their prices subscribed, as the fills and reports
// that made them did; a contract the download subscribed already is left as it is.
void SubscribeLoadedPositions(TLinkSession& session) {
  std::lock_guard lock(session.ModelLock);
  if (session.ContractQ == nullptr) return;
  for (const auto& [key, contract] : session.ContractQ->Positions()) {
    if (contract != nullptr && contract->ForcedSubscription && contract->PriceSubscriptionCount == 0) {
      SubscribePositionalContract(session, *contract);
    }
  }
}

void QueueDownloadCompleteCallback(TLinkSession& session) {
  WaitForContractsRead(session, kContractsReadWait);
  TraceLine("Download Complete callback fired.");
  AddCallback(nqDataDLComplete);
}

}  // namespace

void DownloadComplete(TLinkSession& session, const TFieldsList&) {
  // A completed full download holds everything the data files would: a later re-logon in
  // this session asks only for what changed.
  if (session.FullDownloadPending.exchange(false)) session.RepositoryValid = true;
  session.KeepLogonRecord(false);
  {
    std::lock_guard lock(session.ModelLock);
    if (session.ContractQ != nullptr) session.ContractQ->SetSorted(true);
  }
  SubscribeLoadedPositions(session);
  ArmPriceConnection(session);
  session.Downloading = false;
  // With a client report asked for, the callback waits for its download (3621).
  if (!session.ClientReportRequested || session.VLOK) QueueDownloadCompleteCallback(session);
  MarkFirstDownload(session);
  if (session.ClientReportRequested) SendDownloadReportMsg(session);
  session.CheckPreAllocatedOrderIDs();
  TraceLine("Processmessage - Writing contract data...");
  StartContractDataWrite(session);
}

void ClientReportDownloadComplete(TLinkSession& session, const TFieldsList&) {
  session.ReportDownloadPending = false;
  TraceLine("Client Report Download Complete received...");
  {
    std::lock_guard lock(session.ModelLock);
    if (session.ReportQ && session.ReportTypeQ) RebuildReportTypes(*session.ReportQ, *session.ReportTypeQ);
  }
  WaitForContractsRead(session, kContractsReadWait);
  AddCallback(nqDataDLComplete);
}

void OlderDownloadComplete(TLinkSession& session, const std::uint8_t* message, int length) {
  const std::string infoFile = ClientFile("NorqInfo.dat");
  if (platform::FileExists(infoFile)) platform::DeleteFile(infoFile);
  platform::GetClock().SleepFor(kOlderFormPause, &session.EndingEvent);
  const FixedReader reader(message, length);
  {
    std::lock_guard lock(session.ModelLock);
    session.LogonSequence = TextToInt(reader.trimmed(4, 10)).value_or(0);
    session.KeepLogonRecord(true);
  }
  ArmPriceConnection(session);
  session.Downloading = false;
  AddCallback(nqDataDLComplete);
  MarkFirstDownload(session);
}

void SendDownloadReportMsg(TLinkSession& session) {
  TraceRoutine(RingLevel::Start, "SendDownloadReportMsg", "Started");
  session.ReportDownloadPending = true;
  TMReportRequest request;
  request.SetFields();
  if (const auto host = ConnectionOf(session, TPriceSource::psHost)) host->Send(request);
  TraceRoutine(RingLevel::Exit, "SendDownloadReportMsg", "Exit");
}

}  // namespace razadur
