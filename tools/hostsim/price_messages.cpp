/*
 * Builds market messages by laying fields over a line of blanks whose full length is fixed when
 * the message starts, and reads subscription requests back out of the same key layout. The
 * builders share Body, whose Put calls chain and may come in any order, since positions are
 * absolute. A field that is not put stays blank, and the numbers of levels or entries claimed in a
 * message are taken from the caller without a check against the lists.
 */
#include "hostsim/price_messages.h"

#include <algorithm>

namespace hostsim {
namespace {

// A message body of blanks with fields put at their positions.
class Body {
 public:
  // The length counts the four-digit code as well, so it equals the end of the last field.
  Body(const char* code, std::size_t length) : text_(length, ' ') { Put(0, 4, code); }
  // Field returns exactly `width` characters, so the text keeps its length as long as at + width
  // stays within it. A field reaching past the end would lengthen the message, and a start past
  // the end throws std::out_of_range.
  Body& Put(std::size_t at, std::size_t width, const std::string& value) {
    text_.replace(at, width, Field(value, width));
    return *this;
  }
  // Numbers are left-aligned like text, and one wider than its field loses its last digits.
  Body& Put(std::size_t at, std::size_t width, long value) { return Put(at, width, std::to_string(value)); }
  // The key takes positions 4 to 73, which is why the messages with a key put their own fields
  // from 74 on.
  Body& Key(const ContractKey& key) {
    return Put(4, 10, key.exchange).Put(14, 10, key.commodity).Put(24, 50, key.contractDate);
  }
  // The volume follows the price directly: an entry is 21 characters with a volume width of 10 and
  // 22 with 11.
  Body& Level(std::size_t at, const hostsim::Level& level, std::size_t volumeWidth) {
    return Put(at, 11, level.price).Put(at + 11, volumeWidth, level.volume);
  }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// Only the outer blanks go; inner ones stay because a contract date may hold one. Text of nothing
// but blanks becomes empty.
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string Field(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

std::string PriceArrayMessage(const ContractKey& key, const PriceArrayValues& v) {
  Body body("0084", 314);
  body.Key(key);
  // Nineteen flags fill 74 to 92, and the status flag follows at 93.
  body.Put(74, 19, std::string(19, '1')).Put(93, 1, v.status ? "1" : "0");
  body.Put(94, 11, v.bid.price).Put(105, 11, v.offer.price).Put(116, 11, v.last.price);
  body.Put(127, 11, v.slot26).Put(138, 11, v.slot27).Put(149, 11, v.slot28.price).Put(160, 11, v.settlement);
  // The price of slot28 stands at 149 but its volume at 171, so Level cannot write the pair.
  body.Put(171, 11, v.slot28.volume).Put(182, 11, v.reference).Put(193, 11, v.priceStatus);
  body.Put(204, 11, v.bid.volume).Put(215, 11, v.offer.volume).Put(226, 11, v.totalVolume);
  body.Put(237, 11, v.last.volume).Level(248, v.slot2, 11).Level(270, v.slot3, 11).Put(292, 11, v.slot4Volume);
  if (v.status) body.Put(303, 11, *v.status);
  return body.Text();
}

std::string StatusMessage(const std::string& exchange, const std::string& commodity, long status) {
  Body body("0084", 314);
  // One put covers the nineteen flags, all '0' here, and the '1' at 93. The price fields stay
  // blank.
  body.Key({exchange, commodity, ""}).Put(74, 20, std::string(19, '0') + "1").Put(303, 11, status);
  return body.Text();
}

std::string VariableDepthMessage(const ContractKey& key, const std::string& bidCount, const std::string& offerCount,
                                 const std::vector<Level>& levels, const Level& last) {
  Body body("0065", 594);
  body.Key(key).Put(149, 2, bidCount).Put(151, 2, offerCount);
  // The twentieth entry starts at 153 + 21 * 19 = 552 and ends where the last trade begins, at
  // 573. Further levels are dropped, as they would run into it.
  for (std::size_t k = 0; k < std::min<std::size_t>(levels.size(), 20); ++k) body.Level(153 + 21 * k, levels[k], 10);
  body.Level(573, last, 10);
  return body.Text();
}

std::string TenLevelDepthMessage(const ContractKey& key, const std::vector<Level>& bids,
                                 const std::vector<Level>& offers, const Level& last) {
  Body body("0056", 515);
  body.Key(key);
  // Ten bids fill 74 to 283 and ten offers 284 to 493. A shorter list leaves blank entries, so the
  // offers keep their place.
  for (std::size_t k = 0; k < std::min<std::size_t>(bids.size(), 10); ++k) body.Level(74 + 21 * k, bids[k], 10);
  for (std::size_t k = 0; k < std::min<std::size_t>(offers.size(), 10); ++k) body.Level(284 + 21 * k, offers[k], 10);
  body.Level(494, last, 10);
  return body.Text();
}

std::string SettlementMessage(const ContractKey& key, const std::string& price, const std::string& date,
                              const std::string& time, std::optional<int> type) {
  // The two-character type is the only difference between the forms: it takes 99 and 100.
  Body body("0085", type ? 101 : 99);
  body.Key(key).Put(74, 11, price).Put(85, 8, date).Put(93, 6, time);
  if (type) body.Put(99, 2, *type);
  return body.Text();
}

std::string AtBestMessage(const ContractKey& key, const std::string& lastBuyer, const std::string& lastSeller,
                          const std::string& count, const std::string& bid, const std::string& offer,
                          const std::vector<AtBestEntry>& entries) {
  // An entry is 3 + 11 + 1 = 15 characters, so two entries make a message of 135.
  Body body("0057", 105 + 15 * entries.size());
  body.Key(key).Put(74, 3, lastBuyer).Put(77, 3, lastSeller).Put(80, 3, count).Put(83, 11, bid).Put(94, 11, offer);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    body.Put(105 + 15 * k, 3, entries[k].code).Put(108 + 15 * k, 11, entries[k].volume);
    body.Put(119 + 15 * k, 1, std::string(1, entries[k].kind));
  }
  return body.Text();
}

std::string SubscriberDepthMessage(const ContractKey& key, const std::string& count,
                                   const std::vector<SubscriberDepthEntry>& entries) {
  // An entry is 11 + 10 + 3 + 1 = 25 characters; without entries the message ends after the count,
  // at 77.
  Body body("0807", 77 + 25 * entries.size());
  body.Key(key).Put(74, 3, count);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t at = 77 + 25 * k;
    body.Put(at, 11, entries[k].price).Put(at + 11, 10, entries[k].volume).Put(at + 21, 3, entries[k].code);
    body.Put(at + 24, 1, std::string(1, entries[k].kind));
  }
  return body.Text();
}

std::string GenericPriceMessage(const ContractKey& key, int type, char side, const std::string& price, long volume) {
  Body body("0810", 97);
  body.Key(key).Put(74, 2, type).Put(76, 1, std::string(1, side)).Put(77, 10, price).Put(87, 10, volume);
  return body.Text();
}

std::string BlankPricesMessage(const ContractKey& key) {
  Body body("0806", 74);
  body.Key(key);
  return body.Text();
}

std::string ConnectivityMessage(const std::array<std::string, 10>& fields) {
  // Start and width of each field, in the order of `fields`. Positions 4 to 28 and 65 to 168
  // belong to none and stay blank.
  static constexpr std::array<std::pair<std::size_t, std::size_t>, 10> kPlaces = {{
      {29, 36},
      {169, 16},
      {185, 16},
      {201, 16},
      {217, 20},
      {237, 255},
      {492, 10},
      {502, 20},
      {522, 14},
      {536, 10},
  }};
  Body body("0340", 546);
  for (std::size_t i = 0; i < fields.size(); ++i) body.Put(kPlaces[i].first, kPlaces[i].second, fields[i]);
  return body.Text();
}

std::optional<SubscriptionRequest> ReadSubscriptionRequest(const std::string& payload) {
  // The code and a full exchange field are the least a request needs.
  if (payload.size() < 14) return std::nullopt;
  SubscriptionRequest request;
  try {
    // stoi throws when no number leads the text, and that makes the payload no request. The code's
    // value is not checked, so callers must pick out the codes they handle.
    request.code = std::stoi(payload.substr(0, 4));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A payload may stop early: a field starting past its end reads as empty. With 24 characters the
  // contract date is empty, which means the whole commodity.
  auto at = [&payload](std::size_t from, std::size_t width) {
    return from < payload.size() ? Trimmed(payload.substr(from, width)) : std::string();
  };
  request.key = {at(4, 10), at(14, 10), at(24, 50)};
  return request;
}

}  // namespace hostsim
