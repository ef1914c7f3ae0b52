#include "link/download_complete.h"

#include <mutex>

#include "frame/callback_queue.h"
#include "frame/client_path.h"
#include "frame/session.h"
#include "frame/trace.h"
#include "link/connection.h"
#include "link/fixed_width.h"
#include "link/host_requests.h"
#include "link/session_connections.h"
#include "model/contract_queue.h"
#include "platform/files.h"
#include "frame/number_text.h"

namespace razadur {
namespace {

constexpr auto kWaitSlice = std::chrono::milliseconds(20);

std::mutex hooksLock;
TDownloadHooks installedHooks;

TDownloadHooks Hooks() {
  std::lock_guard lock(hooksLock);
  return installedHooks;
}

void Run(void (*step)(TClassAPI&), TClassAPI& session) {
  if (step != nullptr) step(session);
}

// Waits for the contract data thread to finish reading while it is, up to ten minutes by the
// session's clock, and never past the end of the session.
void WaitForContractsRead(TClassAPI& session) {
  if (!session.ContractsReading) return;
  platform::Clock& clock = platform::GetClock();
  const std::uint32_t start = clock.TickMs();
  while (!session.ContractsRead.Wait(kWaitSlice)) {
    if (session.Ending || session.EndingEvent.IsSet()) return;
    if (static_cast<std::uint32_t>(clock.TickMs() - start) >= kContractsReadWait.count()) return;
  }
}

// The price feed connects now that the download is done.
void ArmPriceConnection(const TClassAPI& session) {
  if (const auto price = ConnectionOf(session, TPriceSource::psPriceFeed)) {
    price->Trigger = !price->Connected;
  }
}

// The first bandwidth period starts at the end of the first download.
void MarkFirstDownload(TClassAPI& session) {
  if (session.FirstDownloadDone.exchange(true)) return;
  std::lock_guard lock(session.BandwidthLock);
  session.BandwidthStart = platform::Now();
}

void QueueDownloadCompleteCallback(TClassAPI& session) {
  WaitForContractsRead(session);
  TraceLine("Download Complete callback fired.");
  AddCallback(nqDataDLComplete);
}

}  // namespace

void SetDownloadHooks(const TDownloadHooks& hooks) {
  std::lock_guard lock(hooksLock);
  installedHooks = hooks;
}

void DownloadComplete(TClassAPI& session, const TFieldsList&) {
  const TDownloadHooks hooks = Hooks();
  if (hooks.KeepLogonRecord != nullptr) hooks.KeepLogonRecord(session, false);
  {
    std::lock_guard lock(session.ModelLock);
    if (session.ContractQ != nullptr) session.ContractQ->SetSorted(true);
  }
  ArmPriceConnection(session);
  session.Downloading = false;
  // With a client report asked for, the callback waits for its download (3621).
  if (!session.ClientReportRequested || session.VLOK) QueueDownloadCompleteCallback(session);
  MarkFirstDownload(session);
  if (session.ClientReportRequested) SendDownloadReportMsg(session);
  Run(hooks.CheckPreAllocatedOrderIDs, session);
  TraceLine("Processmessage - Writing contract data...");
  Run(hooks.StartContractWrite, session);
}

void ClientReportDownloadComplete(TClassAPI& session, const TFieldsList&) {
  session.ReportDownloadPending = false;
  TraceLine("Client Report Download Complete received...");
  Run(Hooks().RebuildReportTypes, session);
  WaitForContractsRead(session);
  AddCallback(nqDataDLComplete);
}

void OlderDownloadComplete(TClassAPI& session, const std::uint8_t* message, int length) {
  const std::string infoFile = ClientFile("NorqInfo.dat");
  if (platform::FileExists(infoFile)) platform::DeleteFile(infoFile);
  platform::GetClock().SleepFor(kOlderFormPause, &session.EndingEvent);
  const FixedReader reader(message, length);
  session.LogonSequence = TextToInt(reader.trimmed(4, 10)).value_or(0);
  const TDownloadHooks hooks = Hooks();
  if (hooks.KeepLogonRecord != nullptr) hooks.KeepLogonRecord(session, true);
  ArmPriceConnection(session);
  session.Downloading = false;
  AddCallback(nqDataDLComplete);
  MarkFirstDownload(session);
}

void SendDownloadReportMsg(TClassAPI& session) {
  TraceRoutine(RingLevel::Start, "SendDownloadReportMsg", "Started");
  session.ReportDownloadPending = true;
  TMReportRequest request;
  request.SetFields();
  if (const auto host = ConnectionOf(session, TPriceSource::psHost)) host->Send(request);
  TraceRoutine(RingLevel::Exit, "SendDownloadReportMsg", "Exit");
}

}  // namespace razadur
