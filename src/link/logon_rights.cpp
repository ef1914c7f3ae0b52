/*
 * Turns the hexadecimal rights texts of a logon status into the session's flags. Constant tables
 * pair each bit of a byte with a flag, either through its mask bit or through a member pointer,
 * and Apply walks one table for one decoded byte. The host's form and the price feed's form use
 * tables of their own, but share the one for the second pair. A right is changed by editing a
 * table row, not the decoding.
 */
#include "link/logon_rights.h"

#include <array>
#include <optional>
#include <span>

#include "link/link_session.h"

namespace razadur {
namespace {

std::optional<int> HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return std::nullopt;
}

// `count` hexadecimal digits from `offset`; 0 when any is missing or not hexadecimal.
int HexValue(std::string_view text, std::size_t offset, std::size_t count) {
  // The length is tested first, so a field cut short reads as 0 and not as the value of its
  // leading digits.
  if (offset + count > text.size()) return 0;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto digit = HexDigit(text[offset + i]);
    if (!digit) return 0;
    // The first digit weighs most: "1F" gives 1 * 16 + 15 = 31.
    value = value * 16 + *digit;
  }
  return value;
}

// One row of a rights table: the bit value within its byte and the mask bit it sets, or a
// named flag of the session.
struct RightBit {
  // Each row tests a single power of two, so one byte can feed up to eight rows.
  int value;
  int maskBit;  // -1: see `flag`
  std::atomic<bool> TRights::*flag;
};

// Every row that has a target writes it, true or false, so a bit that is clear takes away a right
// granted by an earlier status. Flags without a row in the table keep their value.
void Apply(TLinkSession& session, int byte, std::span<const RightBit> rows) {
  for (const RightBit& row : rows) {
    std::atomic<bool>* target = row.maskBit >= 0 ? GrantedFlagForBit(session, row.maskBit) : &(session.*row.flag);
    if (target != nullptr) *target = (byte & row.value) != 0;
  }
}

constexpr int kNamed = -1;

// "Flg" pair 1; bit 2 is the order-rate throttle.
constexpr std::array<RightBit, 3> kFlagsPair1 = {{{1, 7, nullptr}, {4, kNamed, &TLinkSession::ThrottleEnabled}, {8, 9, nullptr}}};
// Pair 2 of "Flg" and rights byte B of 0069 grant the same rights.
constexpr std::array<RightBit, 6> kPair2 = {{{4, 2, nullptr},
                                             {8, 5, nullptr},
                                             {16, 6, nullptr},
                                             {32, 8, nullptr},
                                             {64, kNamed, &TLinkSession::DOMEnabled},
                                             {128, kNamed, &TLinkSession::PostTradeAmendEnabled}}};
// Value 2 has no row, so that bit of the pair is ignored.
constexpr std::array<RightBit, 7> kFlagsPair3 = {{{1, 19, nullptr},
                                                  {4, 10, nullptr},
                                                  {8, 11, nullptr},
                                                  {16, 12, nullptr},
                                                  {32, 13, nullptr},
                                                  {64, 23, nullptr},
                                                  {128, 24, nullptr}}};
constexpr std::array<RightBit, 4> kFlagsDigit7 = {
    {{1, 14, nullptr}, {2, 15, nullptr}, {4, 16, nullptr}, {8, 17, nullptr}}};
constexpr std::array<RightBit, 4> kFlagsDigit8 = {
    {{1, 18, nullptr}, {2, 20, nullptr}, {4, 21, nullptr}, {8, 22, nullptr}}};
// The same digit goes back to the caller as `roles`: value 5 is 1 + 4 and enables client roles 1
// and 3.
constexpr std::array<RightBit, 4> kFlagsDigit9 = {{{1, kNamed, &TLinkSession::EnableClientRole1},
                                                   {2, kNamed, &TLinkSession::EnableClientRole2},
                                                   {4, kNamed, &TLinkSession::EnableClientRole3},
                                                   {8, kNamed, &TLinkSession::EnableClientRole4}}};

constexpr std::array<RightBit, 3> kFixedByteA = {{{1, 7, nullptr},
                                                  {2, kNamed, &TLinkSession::TraderAccountFlag},
                                                  {4, kNamed, &TLinkSession::ThrottleEnabled}}};
constexpr std::array<RightBit, 1> kFixedByteC = {{{1, kNamed, &TLinkSession::BramblewixEnabled}}};

}  // namespace

// Bit 2 takes slot 0 and bits 5 to 24 take slots 1 to 20, so bit 5 is slot 1 and bit 24 is slot
// 20. Bits 3 and 4 have no slot, which is why the offset is 4 and bit 2 needs a case of its own.
std::atomic<bool>* GrantedFlagForBit(TLinkSession& session, int bit) {
  if (bit == 2) return &session.GrantedFlags[0];
  if (bit >= 5 && bit <= 24) return &session.GrantedFlags[static_cast<std::size_t>(bit - 4)];
  return nullptr;
}

bool ApplyLogonFlags(TLinkSession& session, std::string_view flags, int& roles) {
  roles = 0;
  if (flags.size() < 6) return false;
  Apply(session, HexValue(flags, 0, 2), kFlagsPair1);
  Apply(session, HexValue(flags, 2, 2), kPair2);
  // No digit of "Flg" carries this right; only byte C of the price feed's message can set it.
  session.BramblewixEnabled = false;
  Apply(session, HexValue(flags, 4, 2), kFlagsPair3);
  // A text of exactly six characters ends before this digit. Digits 7 to 9 then read as 0, which
  // switches their rights off.
  Apply(session, HexValue(flags, 6, 1), kFlagsDigit7);
  Apply(session, HexValue(flags, 7, 1), kFlagsDigit8);
  roles = HexValue(flags, 8, 1);
  Apply(session, roles, kFlagsDigit9);
  return true;
}

// Mask bits 9 to 24 and the client roles have no place in these bytes and keep what an earlier
// "Flg" gave them.
void ApplyPriceFeedRights(TLinkSession& session, std::string_view byteA, std::string_view byteB,
                          std::string_view byteC) {
  Apply(session, HexValue(byteA, 0, 2), kFixedByteA);
  Apply(session, HexValue(byteB, 0, 2), kPair2);
  Apply(session, HexValue(byteC, 0, 2), kFixedByteC);
}

}  // namespace razadur
