// Message dispatch: one complete received message becomes work. The code is read (the first
// four bytes of a price-feed message, the "Msg" field of a host message), the host's sequence
// numbers are kept once the message has been handled, and the message goes to its receiver by
// the tables in message_dispatch.cpp. A code without a receiver yet is reported as unhandled.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/price_source.h"

namespace razadur {

class TLinkSession;
class TFieldsList;

// Processes `length` bytes at `buffer`; `codeText` receives the code as read. No exception
// leaves it: a failure is written to the error logs and the trace ring.
void ProcessMessage(TLinkSession& session, const std::uint8_t* buffer, TPriceSource source,
                    int length, std::string& codeText);

// 3655 to 3667, 3670, 3673, 3676, 3677, 3679 and 3688.
bool IsRefDataSeqMessage(int code);
// 3601 whose "Flg" read as a number (0 when missing) is not 4, and 3602.
bool IsTradeSeqMessage(int code, const TFieldsList& fields);

using HostReceiver = void (*)(TLinkSession& session, const TFieldsList& fields);
using PriceReceiver = void (*)(TLinkSession& session, const std::uint8_t* message, int length);

// The receiver of a code; nullptr for a code outside the table or whose receiver is not built
// yet (both are unhandled).
HostReceiver HostReceiverOf(int code);
PriceReceiver PriceReceiverOf(int code);

}  // namespace razadur
