// The logon conversation's receivers on arbitrary bytes: the first byte picks the message
// (price-feed 0069 or 0067 read as they are, or a host 3622, 3624, 3625/3626 or 3627 parsed
// from the rest); nothing may read past the message or leave a status outside 0 to 255.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/callback_queue.h"
#include "session/session.h"
#include "link/session_receivers.h"
#include "link/tag_value_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  if (size == 0) return 0;
  static TClassAPI session;
  const std::uint8_t pick = data[0] % 7;
  const std::uint8_t* message = data + 1;
  const int length = static_cast<int>(size - 1);
  TFieldsList fields;
  fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(message), size - 1);
  switch (pick) {
    case 0: ReceivePriceLogonStatus(session, message, length); break;
    case 1: ReceivePriceHandshakeReply(session, message, length); break;
    case 2: ReceivePreAllocatedOrderIDs(session, fields); break;
    case 3: ReceiveHostHandshakeReply(session, fields); break;
    case 4: ReceiveForcedLogout(session, fields); break;
    default: ReceiveLogonStatus(session, fields); break;
  }
  if (session.LogonStatus < 0 || session.LogonStatus > 255) std::abort();
  session.ClearNewOrderIDs();
  ClearCallbacks();
  return 0;
}
