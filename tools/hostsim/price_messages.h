// The price feed's fixed-width market messages as the simulated feed writes them: price
// arrays (84), depth with variable levels (65) and with ten levels (56), settlement prices
// (85), at-best prices (57), subscriber depth (807), generic prices (810), price blanking
// (806) and the connectivity status (340). Fields are blank-padded on the right; positions
// count from the first character of the four-digit code.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace hostsim {

struct ContractKey {
  std::string exchange;
  std::string commodity;
  std::string contractDate;  // empty for a whole commodity

  bool operator==(const ContractKey&) const = default;
  bool operator<(const ContractKey& other) const {
    return std::tie(exchange, commodity, contractDate) < std::tie(other.exchange, other.commodity, other.contractDate);
  }
};

struct Level {
  std::string price;
  long volume = 0;
};

struct PriceArrayValues {
  Level bid;
  Level offer;
  Level last;
  long totalVolume = 0;
  std::string slot26;
  std::string slot27;
  Level slot28;
  std::string settlement;  // slot 29
  Level slot2;
  Level slot3;
  long slot4Volume = 0;
  std::string reference;  // slot 74
  long priceStatus = 0;
  // With a status the flag of position 93 is '1'.
  std::optional<long> status;
};

// `width` characters: the text cut or blank-padded.
std::string Field(const std::string& text, std::size_t width);

std::string PriceArrayMessage(const ContractKey& key, const PriceArrayValues& values);
// The status of every contract of an exchange (and commodity): blank contract date, flag 93.
std::string StatusMessage(const std::string& exchange, const std::string& commodity, long status);
// The counts are written as given (they may claim more levels than the twenty entries hold);
// `levels` fills the entries from the first, bids then offers.
std::string VariableDepthMessage(const ContractKey& key, const std::string& bidCount, const std::string& offerCount,
                                 const std::vector<Level>& levels, const Level& last);
std::string TenLevelDepthMessage(const ContractKey& key, const std::vector<Level>& bids,
                                 const std::vector<Level>& offers, const Level& last);
// Code 85; without a type the 99-character form.
std::string SettlementMessage(const ContractKey& key, const std::string& price, const std::string& date,
                              const std::string& time, std::optional<int> type);
struct AtBestEntry {
  std::string code;
  long volume = 0;
  char kind = ' ';
};
std::string AtBestMessage(const ContractKey& key, const std::string& lastBuyer, const std::string& lastSeller,
                          const std::string& count, const std::string& bid, const std::string& offer,
                          const std::vector<AtBestEntry>& entries);
struct SubscriberDepthEntry {
  std::string price;
  long volume = 0;
  std::string code;
  char kind = ' ';
};
std::string SubscriberDepthMessage(const ContractKey& key, const std::string& count,
                                   const std::vector<SubscriberDepthEntry>& entries);
std::string GenericPriceMessage(const ContractKey& key, int type, char side, const std::string& price, long volume);
std::string BlankPricesMessage(const ContractKey& key);
std::string ConnectivityMessage(const std::array<std::string, 10>& fields);

// A subscription request 0202/0203/0210/0211 or 0206/0207 as received.
struct SubscriptionRequest {
  int code = 0;
  ContractKey key;
};
std::optional<SubscriptionRequest> ReadSubscriptionRequest(const std::string& payload);

}  // namespace hostsim
