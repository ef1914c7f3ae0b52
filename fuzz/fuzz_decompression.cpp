// Expands arbitrary bytes as a compressed price-feed payload into outputs of the receive
// buffer's size and of a size the input chooses, each allocated to exactly that size: no
// input may read or write out of bounds, and a result is -1 or a length within the output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/decompression.h"
#include "link/reassembly.h"

namespace {

void ExpandInto(const std::uint8_t* data, int size, int capacity) {
  std::vector<std::uint8_t> input(data, data + size);  // exactly the payload, nothing after it
  std::vector<std::uint8_t> output(static_cast<std::size_t>(capacity));
  const int length = razadur::Decompress(input.data(), size, output.data(), capacity);
  if (length < -1 || length > capacity) std::abort();
  if (length >= 0 && size > 0 && input[0] == ' ' &&
      (length != size || std::memcmp(output.data(), input.data(), static_cast<std::size_t>(size)) != 0)) {
    std::abort();  // a plain payload comes back unchanged
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > razadur::TReceiveBuffers::kMaxPayload + 1) return 0;
  // The first byte picks the small output's size, the rest is the payload.
  const int payload = static_cast<int>(size - 1);
  ExpandInto(data + 1, payload, razadur::TReceiveBuffers::kSize);
  ExpandInto(data + 1, payload, 4 + data[0]);
  return 0;
}
