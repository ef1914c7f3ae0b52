// The download-complete messages, handled by the dispatcher itself: host 3620 (download
// complete), host 3621 (client report download complete) and price feed 40 (the older form).
// Their waits for the contract file and the pause of message 40 end early when the session
// ends.
#pragma once

#include <chrono>
#include <cstdint>

namespace razadur {

class TClassAPI;
class TFieldsList;

// What the download completion asks of the repository and the logon areas, each installed
// by the area that implements it; an empty one is skipped.
struct TDownloadHooks {
  // The session's saved logon record becomes the only one of its logon queue: from the
  // logon sequence, last logon date, "Seq", "RSq" and database ID of the session (host), or
  // from the logon sequence and today's date (older form).
  void (*KeepLogonRecord)(TClassAPI& session, bool olderForm) = nullptr;
  // A previous contract data thread is freed and a new one writes the contract file.
  void (*StartContractWrite)(TClassAPI& session) = nullptr;
  // The report types are rebuilt from the downloaded reports.
  void (*RebuildReportTypes)(TClassAPI& session) = nullptr;
  // More pre-allocated order IDs are asked for when few are left.
  void (*CheckPreAllocatedOrderIDs)(TClassAPI& session) = nullptr;
};
void SetDownloadHooks(const TDownloadHooks& hooks);

inline constexpr std::chrono::milliseconds kContractsReadWait{600'000};
inline constexpr std::chrono::milliseconds kOlderFormPause{1'000};

void DownloadComplete(TClassAPI& session, const TFieldsList& fields);
void ClientReportDownloadComplete(TClassAPI& session, const TFieldsList& fields);
void OlderDownloadComplete(TClassAPI& session, const std::uint8_t* message, int length);
// Asks the host for the client report download (3342).
void SendDownloadReportMsg(TClassAPI& session);

}  // namespace razadur
