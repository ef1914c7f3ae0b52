// The download-complete messages, handled by the dispatcher itself: host 3620 (download
// complete), host 3621 (client report download complete) and price feed 40 (the older form).
// Their waits for the contract file and the pause of message 40 end early when the session
// ends. The report types are not rebuilt at 3621: the client reports are not held yet.
#pragma once

#include <chrono>
#include <cstdint>

namespace razadur {

class TLinkSession;
class TFieldsList;

inline constexpr std::chrono::milliseconds kContractsReadWait{600'000};
inline constexpr std::chrono::milliseconds kOlderFormPause{1'000};

void DownloadComplete(TLinkSession& session, const TFieldsList& fields);
void ClientReportDownloadComplete(TLinkSession& session, const TFieldsList& fields);
void OlderDownloadComplete(TLinkSession& session, const std::uint8_t* message, int length);
// Asks the host for the client report download (3342).
void SendDownloadReportMsg(TLinkSession& session);

}  // namespace razadur
