// The reference data the simulated host sends after an accepted logon: exchanges,
// commodities, contract dates (futures, options and a two-leg strategy per commodity), order
// types, trader accounts, exchange rates and margin ratings, ended by the download-complete
// message 3620. The same data in the price feed's fixed-width forms, and the updates and
// deletes sent after the download.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct ReferenceDownloadConfig {
  int exchanges = 2;
  int commoditiesPerExchange = 2;
  int futuresPerCommodity = 4;
  int optionsPerFuture = 2;  // a call and a put make two
  bool strategyPerCommodity = true;
  int accounts = 3;
  int rates = 2;
};

// Names the generator uses, so tests can ask for what was sent.
std::string ExchangeName(int exchange);
std::string CommodityName(int commodity);
std::string FutureName(int future);
std::string AccountName(int account);

// Tag=value payloads, 3620 last.
std::vector<std::string> BuildReferenceDownload(const ReferenceDownloadConfig& config);
// Fixed-width payloads of the same exchanges, commodities, contracts (futures and options; the
// strategy has no legacy form), order types, accounts, rates and ratings.
std::vector<std::string> BuildFixedReferenceForms(const ReferenceDownloadConfig& config);
// Items the download holds: contracts, and all items together.
int DownloadContractCount(const ReferenceDownloadConfig& config);

// After the download: a commodity update, a contract update, a contract delete (3660), an
// account update and delete, a rate update and delete.
std::vector<std::string> BuildReferenceChanges();

}  // namespace hostsim
