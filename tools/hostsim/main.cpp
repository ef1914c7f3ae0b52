// The simulated trading host and price feed as a program: both listen on 127.0.0.1 ephemeral
// ports, printed on start, and play the logon conversation for one user, followed by the
// reference download, until standard input closes or the given seconds pass. A line
// "changes" on standard input sends the updates and deletes that follow a download, a line
// "fixed" the fixed-width forms on the price feed, a line "sod" or "eod" the start- or
// end-of-day position of the first account in the first future (5 long at 100). The price feed streams prices (about N
// frames a second, 20 by default) for whatever the client subscribes to. The host's order desk
// answers every order working, part fills it by one lot a second later and fills the rest a
// second after that. Every strategy creation is answered as created; the bandwidth reports
// are recorded and counted at the end.
//
//   hostsim [--seconds N] [--user NAME] [--futures N] [--price-rate N] [--tls FOLDER]
//
// With --tls both servers speak TLS only, with certificates made for 127.0.0.1 and localhost
// at start in FOLDER (an existing folder); the CA file that a client must trust is printed
// on a third line, "ca PATH".
//
// The user's password is read from the environment variable HOSTSIM_PASSWORD, so that it
// never shows in a process list.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "hostsim/bandwidth_reports.h"
#include "hostsim/certificates.h"
#include "hostsim/logon_host.h"
#include "hostsim/position_desk.h"
#include "hostsim/order_desk.h"
#include "hostsim/price_feed.h"
#include "hostsim/reference_download.h"
#include "hostsim/sim_server.h"
#include "hostsim/strategy_desk.h"

namespace {

// A fresh key for each run, handed out in the handshake reply.
std::string RandomKey() {
  std::random_device device;
  std::string key;
  for (int i = 0; i < 16; ++i) key += "0123456789abcdef"[device() % 16];
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 0;
  std::string user = "demo";
  hostsim::ReferenceDownloadConfig download;
  std::string tlsFolder;
  int priceRate = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--tls") == 0) tlsFolder = argv[i + 1];
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--user") == 0) user = argv[i + 1];
    if (std::strcmp(argv[i], "--price-rate") == 0) priceRate = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--futures") == 0) download.futuresPerCommodity = std::max(1, std::atoi(argv[i + 1]));
  }
  const char* password = std::getenv("HOSTSIM_PASSWORD");

  std::unique_ptr<hostsim::SimServer> hostServer;
  std::unique_ptr<hostsim::SimServer> priceServer;
  hostsim::CertificateFiles certificates;
  if (tlsFolder.empty()) {
    hostServer = std::make_unique<hostsim::SimServer>("host");
    priceServer = std::make_unique<hostsim::SimServer>("price");
  } else {
    certificates = hostsim::MakeCertificates(tlsFolder);
    hostServer = std::make_unique<hostsim::SimServer>("host", hostsim::TlsSettings{certificates.serverFile, ""});
    priceServer = std::make_unique<hostsim::SimServer>("price", hostsim::TlsSettings{certificates.serverFile, ""});
  }
  hostsim::SimServer& host = *hostServer;
  hostsim::SimServer& price = *priceServer;
  hostsim::LogonHost logon(host, &price);
  logon.SetKeyReply(hostsim::LogonHost::KeyReply::WithKey, RandomKey());
  if (password != nullptr && password[0] != '\0') logon.AddUser(user, password);
  logon.SetAcceptFields({{"Txt", "Welcome to the simulated host"},
                         {"TA", "DEMO01"},
                         {"Usr", user},
                         {"Flg", "05C000000"}});
  logon.SetDownload(hostsim::BuildReferenceDownload(download));
  // Prices and depth for whatever the client subscribes to.
  hostsim::PriceFeed feed(price);
  feed.StartStreaming(priceRate);
  // Orders are answered working, part filled by one lot a second later and filled after another.
  hostsim::OrderDesk desk(host);
  desk.SetDefaultScript({hostsim::DeskStep::Working(), hostsim::DeskStep::PartFill(1, std::chrono::seconds(1)),
                         hostsim::DeskStep::Fill(std::chrono::seconds(1))});
  // Start- and end-of-day positions of the first account in the first future, on demand.
  hostsim::PositionDesk positions(host);
  const hostsim::DeskPosition position{hostsim::ExchangeName(0), hostsim::CommodityName(0), hostsim::FutureName(0),
                                       hostsim::AccountName(0), 5, 0, "100"};
  hostsim::StrategyDesk strategies(host);
  hostsim::BandwidthReports bandwidth(host);
  // A run that starts from the data files of an earlier one never meets that run's IDs.
  logon.SetFreshGrants(1001, 8);
  std::printf("host 127.0.0.1 %u\nprice 127.0.0.1 %u\n", host.port(), price.port());
  if (!tlsFolder.empty()) std::printf("ca %s\n", certificates.caFile.c_str());
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (seconds > 0 && std::chrono::steady_clock::now() >= deadline) break;
    ::pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 200) > 0) {
      char scratch[256];
      const ::ssize_t length = ::read(STDIN_FILENO, scratch, sizeof scratch);
      if (length <= 0) break;
      const std::string command(scratch, static_cast<std::size_t>(length));
      if (command.starts_with("changes")) host.SendMerged(hostsim::BuildReferenceChanges());
      if (command.starts_with("fixed")) price.SendMerged(hostsim::BuildFixedReferenceForms(download));
      if (command.starts_with("sod")) positions.SendStartOfDay(position);
      if (command.starts_with("eod")) positions.SendEndOfDay(position);
    }
  }
  feed.StopStreaming();
  std::printf("price feed streamed %lld frames\n", feed.StreamedFrames());
  std::printf("host received %zu frames, price received %zu frames, %zu logons\n",
              host.Frames().size(), price.Frames().size(), logon.Logons().size());
  for (const auto& seen : logon.Logons()) {
    std::printf("logon by %s, Flg %s: %s\n", seen.user.c_str(), seen.flags.c_str(),
                hostsim::AsksFullDownload(seen.flags) ? "full download" : "no full download");
  }
  std::printf("%zu order requests, %d order states and %d fills sent\n", desk.Requests().size(),
              desk.StatesSent(), desk.FillsSent());
  std::printf("%zu strategy requests, %zu bandwidth reports\n", strategies.Requests().size(),
              bandwidth.Reports().size());
  std::printf("%d full downloads sent, %d logons answered with 3620 alone\n", logon.FullDownloads(),
              logon.PartialDownloads());
  return 0;
}
