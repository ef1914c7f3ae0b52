// Feeds arbitrary bytes, cut at points the input chooses, through the frame reassembly of
// both links: no input may write out of bounds or crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/link_services.h"
#include "link/reassembly.h"
#include "session/session.h"

namespace {

void Accept(razadur::TLinkSession&, const std::uint8_t* buffer, razadur::TPriceSource, int length,
            std::string& code) {
  code.assign(reinterpret_cast<const char*>(buffer), length < 4 ? static_cast<std::size_t>(length) : 4u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the chunk size, the rest is the stream.
  const std::size_t chunk = 1 + data[0] % 64;
  std::atomic<int> generation{0};
  // One session for every input, never freed: its messages reach the processor.
  static razadur::TClassAPI* const session = [] {
    auto* made = new razadur::TClassAPI();
    made->Services.Process = &Accept;
    return made;
  }();
  for (const auto source : {razadur::TPriceSource::psHost, razadur::TPriceSource::psPriceFeed}) {
    razadur::TReceiveBuffers buffers;
    buffers.Session = session;
    for (std::size_t at = 1; at < size; at += chunk) {
      const std::size_t count = size - at < chunk ? size - at : chunk;
      razadur::CopyToMainBuffer(data + at, static_cast<int>(count), buffers, source, generation);
    }
  }
  return 0;
}
