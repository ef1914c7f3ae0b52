// The price feed's message 0810 on arbitrary bytes (see price_message_harness.h).
#include "link/price_messages.h"
#include "price_message_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return razadur::fuzzing::FuzzPriceMessage<razadur::TMGenericPrice>("0810", data, size);
}
