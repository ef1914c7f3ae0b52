// The two services the receive path hands complete payloads to, each installed by the area
// that implements it: message dispatch, and decompression of compressed price-feed payloads.
#pragma once

#include <cstdint>
#include <string>

#include "base/price_source.h"

namespace razadur {

class TLinkSession;

// Processes one complete message of `length` bytes and sets `codeText` to its code as read.
// It may throw; the receive path then logs the message and rebuilds the link.
using MessageProcessor = void (*)(TLinkSession& session, const std::uint8_t* buffer,
                                  TPriceSource source, int length, std::string& codeText);
// Expands `length` compressed bytes into `output`; the expanded length, or -1 when it would
// not fit in `capacity` bytes or the input is malformed.
using PayloadDecompressor = int (*)(const std::uint8_t* input, int length, std::uint8_t* output,
                                    int capacity);

// nullptr uninstalls. Without a processor messages are traced and dropped, and so are
// compressed payloads without a decompressor.
void SetMessageProcessor(MessageProcessor processor);
MessageProcessor InstalledMessageProcessor();
void SetPayloadDecompressor(PayloadDecompressor decompressor);
PayloadDecompressor InstalledPayloadDecompressor();

}  // namespace razadur
