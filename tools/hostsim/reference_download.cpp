/*
 * Generates made-up reference data from a handful of counts, once as tag=value messages and once
 * as fixed-width ones. Both builders draw on the same name helpers and the same contract list, so
 * an index means the same item in either form and in the changes sent later. Nothing is random or
 * stored, and equal settings give equal messages in equal order.
 */
#include "hostsim/reference_download.h"

#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

// resize cuts as well as pads, so a name longer than its field loses its end and the fields after
// it keep their positions.
std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Commodities are priced in currency 0, so with `rates` at 0 they name a currency for which no
// rate is sent.
std::string Currency(int rate) { return rate == 0 ? "USD" : "CUR" + std::to_string(rate); }

// The month is the index plus one, padded to two digits: future 0 gives 20270115 and future 11
// gives 20271215. Only indexes 0 to 11 give calendar dates.
std::string Expiry(int future) { return "2027" + std::string(future + 1 < 10 ? "0" : "") + std::to_string(future + 1) + "15"; }

// Neighbouring even and odd options form a call and a put on one number: options 0 and 1 of future
// 0 are "C100 F202701" and "P100 F202701".
std::string OptionName(int future, int option) {
  return (option % 2 == 0 ? "C" : "P") + std::to_string(100 + option / 2) + " " + FutureName(future);
}

struct ContractSpec {
  std::string date;
  std::string type;
};

// Each future comes directly before its own options. BuildReferenceDownload relies on that order
// to find an option's expiry.
std::vector<ContractSpec> ContractsOf(const ReferenceDownloadConfig& config) {
  std::vector<ContractSpec> contracts;
  for (int f = 0; f < config.futuresPerCommodity; ++f) {
    contracts.push_back({FutureName(f), "F"});
    for (int o = 0; o < config.optionsPerFuture; ++o) contracts.push_back({OptionName(f, o), o % 2 == 0 ? "C" : "P"});
  }
  return contracts;
}

}  // namespace

std::string ExchangeName(int exchange) { return "EXCH" + std::to_string(exchange); }
std::string CommodityName(int commodity) { return "COM" + std::to_string(commodity); }
// Takes year and month from the expiry, so future 0 is "F202701". BuildReferenceDownload reads the
// month back from this form.
std::string FutureName(int future) { return "F" + Expiry(future).substr(0, 6); }
std::string AccountName(int account) { return "ACCOUNT" + std::to_string(account); }

// Counts the 3658 messages of BuildReferenceDownload, so its strategy condition must stay the same
// as the one there. The defaults give 4 * (1 + 2) + 1 = 13 contracts a commodity and 2 * 2 * 13 =
// 52 in all.
int DownloadContractCount(const ReferenceDownloadConfig& config) {
  const int perCommodity = config.futuresPerCommodity * (1 + config.optionsPerFuture) +
                           (config.strategyPerCommodity && config.futuresPerCommodity >= 2 ? 1 : 0);
  return config.exchanges * config.commoditiesPerExchange * perCommodity;
}

// Items go out before those that name them: rates and accounts first, then each exchange with its
// order types, then each commodity with its contracts. The default settings make 72 messages, the
// closing one included.
std::vector<std::string> BuildReferenceDownload(const ReferenceDownloadConfig& config) {
  std::vector<std::string> out;
  for (int r = 0; r < config.rates; ++r) {
    out.push_back(TagValueWriter("3661").Add("Cur", Currency(r)).Add("ER", std::to_string(1 + r) + ".25").Text());
  }
  for (int a = 0; a < config.accounts; ++a) {
    out.push_back(TagValueWriter("3679")
                      .Add("TA", AccountName(a))
                      .Add("BOF", "BO" + std::to_string(a))
                      .Add("Acs", "1")
                      .Add("MOO", "50")
                      .Add("LL", "10000")
                      .Add("Mar", "R1")
                      .Text());
  }
  for (int e = 0; e < config.exchanges; ++e) {
    const std::string exchange = ExchangeName(e);
    out.push_back(TagValueWriter("3664")
                      .Add("Ex", exchange)
                      .Add("QE", "Y")
                      .Add("Dcs", "2")
                      .Add("TicT", "E")
                      .Add("GUID", "{EX-" + std::to_string(e) + "}")
                      .Text());
    out.push_back(TagValueWriter("3667").Add("Ex", exchange).Add("OTy", "LIMIT").Add("TID", "2").Add("PrR", "1").Add("VlR", "1").Text());
    out.push_back(TagValueWriter("3667").Add("Ex", exchange).Add("OTy", "BLOCK").Add("TID", "44").Text());
    for (int c = 0; c < config.commoditiesPerExchange; ++c) {
      const std::string commodity = CommodityName(c);
      out.push_back(TagValueWriter("3655")
                        .Add("Ex", exchange)
                        .Add("C", commodity)
                        .Add("Cur", Currency(0))
                        .Add("VOP", "25")
                        .Add("TPP", "4")
                        .Add("TSz", "0.25")
                        .Text());
      // Index of the future that the current contract belongs to; the list starts with a future,
      // so it is set before an option uses it.
      int f = 0;
      for (const ContractSpec& contract : ContractsOf(config)) {
        // The month starts at character 5 of the name: "F202703" gives "03" and so index 2.
        // Options leave `f` alone and thereby get the expiry of their future.
        if (contract.type == "F") f = std::stoi(contract.date.substr(5)) - 1;
        out.push_back(TagValueWriter("3658")
                          .Add("Ex", exchange)
                          .Add("C", commodity)
                          .Add("CD", contract.date)
                          .Add("X1", contract.type)
                          .Add("XD", Expiry(f))
                          .Add("LT", Expiry(f))
                          .Add("Mar", "1500")
                          .Add("TSz", "0.25")
                          .Add("TPP", "4")
                          .Text());
      }
      // The two legs are the first two futures, so a commodity with fewer gets no strategy.
      if (config.strategyPerCommodity && config.futuresPerCommodity >= 2) {
        // X1 and X2 appear more than once and their order carries the meaning: the strategy's own
        // type comes first, then the first leg, then the type and name that follow for the second.
        // The expiry is that of the first leg.
        out.push_back(TagValueWriter("3658")
                          .Add("Ex", exchange)
                          .Add("C", commodity)
                          .Add("CD", FutureName(0) + "-" + FutureName(1))
                          .Add("X1", "S")
                          .Add("X2", FutureName(0))
                          .Add("X1", "F")
                          .Add("X2", FutureName(1))
                          .Add("XD", Expiry(0))
                          .Text());
      }
      out.push_back(TagValueWriter("3673")
                        .Add("Rat", "R1")
                        .Add("Ex", exchange)
                        .Add("C", commodity)
                        .Add("Mar", "1000")
                        .Add("Adj", "100")
                        .Text());
    }
  }
  // Sent even when all counts are zero, so a reader waiting for the end still gets it.
  out.push_back(TagValueWriter("3620").Text());
  return out;
}

// Follows the order of the tag=value download but adds no closing message. The strategy is absent
// because ContractsOf lists only futures and options.
std::vector<std::string> BuildFixedReferenceForms(const ReferenceDownloadConfig& config) {
  std::vector<std::string> out;
  for (int r = 0; r < config.rates; ++r) {
    out.push_back("0052" + Pad(Currency(r), 10) + Pad(std::to_string(1 + r) + ".25", 10));
  }
  for (int a = 0; a < config.accounts; ++a) {
    out.push_back("0030" + Pad(AccountName(a), 20) + Pad("BO" + std::to_string(a), 20) + "Y" + Pad("50", 10) +
                  Pad("10000", 10) + Pad("R1", 20));
  }
  for (int e = 0; e < config.exchanges; ++e) {
    const std::string exchange = ExchangeName(e);
    out.push_back("0046" + Pad(exchange, 10));
    // Only LIMIT is written in this form; the BLOCK order type of the other download has no
    // counterpart here.
    out.push_back("0058" + Pad("2", 3) + Pad("LIMIT", 10) + Pad(exchange, 10) + "110");
    for (int c = 0; c < config.commoditiesPerExchange; ++c) {
      const std::string commodity = CommodityName(c);
      // The blank fields hold their places: without the first one the exchange would start at 14
      // instead of 24.
      out.push_back("0023" + Pad(commodity, 10) + Pad("", 10) + Pad(exchange, 10) + Pad(Currency(0), 10) +
                    Pad("", 10) + Pad("25", 10) + Pad("4", 10) + Pad("0.25", 10));
      for (const ContractSpec& contract : ContractsOf(config)) {
        // Exchange, commodity and contract date stand at 4, 14 and 24, as in the key of the price
        // messages.
        out.push_back("0082" + Pad(exchange, 10) + Pad(commodity, 10) + Pad(contract.date, 50) + Pad("1", 4) +
                      Pad("", 76));
      }
      // The contract field is blank, so the rating is given for the commodity as a whole.
      out.push_back("0087" + Pad("R1", 20) + Pad("", 20) + Pad(exchange, 10) + Pad(commodity, 10) + Pad("", 50) +
                    Pad("1000", 10) + Pad("100", 10));
    }
  }
  return out;
}

// Takes no settings and names items by fixed index, so the download before it needs at least one
// exchange and commodity, two futures, two accounts and two rates for the names to match. The
// deleted contract, future 1, is also the second leg of the strategy.
std::vector<std::string> BuildReferenceChanges() {
  return {
      TagValueWriter("3656").Add("Ex", ExchangeName(0)).Add("C", CommodityName(0)).Add("Cur", "GBP").Add("VOP", "50").Text(),
      TagValueWriter("3659")
          .Add("Ex", ExchangeName(0))
          .Add("C", CommodityName(0))
          .Add("CD", FutureName(0))
          .Add("X1", "F")
          .Add("XD", "20271231")
          .Text(),
      TagValueWriter("3660").Add("Ex", ExchangeName(0)).Add("C", CommodityName(0)).Add("CD", FutureName(1)).Text(),
      TagValueWriter("3680").Add("TA", AccountName(0)).Add("BOF", "BO-NEW").Add("Acs", "0").Text(),
      TagValueWriter("3681").Add("TA", AccountName(1)).Text(),
      TagValueWriter("3662").Add("Cur", Currency(0)).Add("ER", "1.5").Text(),
      TagValueWriter("3663").Add("Cur", Currency(1)).Text(),
  };
}

}  // namespace hostsim
