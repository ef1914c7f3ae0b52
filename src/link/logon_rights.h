// The rights a logon status grants: the "Flg" digits of the host's 3625 and the three rights
// bytes of the price feed's 0069, each decoded into the session's rights flags.
#pragma once

#include <atomic>
#include <string_view>

namespace razadur {

class TLinkSession;

// The flag of GrantedFlags reported as `bit` of the first mask of nqEnabledFunctionality
// (bits 2 and 5 to 24); nullptr for any other bit.
std::atomic<bool>* GrantedFlagForBit(TLinkSession& session, int bit);

// Decodes "Flg": characters 1-2, 3-4 and 5-6 as hexadecimal pairs, 7, 8 and 9 as single
// hexadecimal digits; anything not hexadecimal or past the end reads as 0. A text shorter
// than 6 characters changes nothing and gives false. Clears the BramblewixEnabled flag.
// Returns the value of digit 9 (the client roles) through `roles`.
bool ApplyLogonFlags(TLinkSession& session, std::string_view flags, int& roles);

// Decodes the three rights bytes of 0069, each two hexadecimal digits (0 when not).
void ApplyPriceFeedRights(TLinkSession& session, std::string_view byteA, std::string_view byteB,
                          std::string_view byteC);

}  // namespace razadur
