// The host's strategy replies on arbitrary bytes: the first byte picks 3628 or 3629, the rest
// is parsed as a host message. The queued record must hold every text NUL-terminated within
// its field, whatever the message carried.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/callback_queue.h"
#include "link/strategy_replies.h"
#include "link/tag_value_fields.h"
#include "razadur.h"

namespace {

template <std::size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (std::memchr(field, '\0', N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace razadur;
  if (size == 0) return 0;
  TFieldsList fields;
  fields.SetFieldsFromBuffer(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    TStrategyCreateSuccess().ReceiveFields(fields);
  } else {
    TStrategyCreateFailure().ReceiveFields(fields);
  }
  int taken = 0;
  while (auto record = TakeCallback()) {
    ++taken;
    if (record->kind != nqStrategyCreateSuccess && record->kind != nqStrategyCreateFailure) std::abort();
    nqStrategyCallbackRecord strategy;
    std::memcpy(&strategy, record->payload.data(), sizeof strategy);
    CheckTerminated(strategy.User);
    CheckTerminated(strategy.Exchange);
    CheckTerminated(strategy.Commodity);
    CheckTerminated(strategy.ContractDate);
    CheckTerminated(strategy.Result);
  }
  // Each reply is announced once, whatever it carried.
  if (taken != 1) std::abort();
  return 0;
}
