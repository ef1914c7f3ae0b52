// The connection a buffer or message belongs to.
#pragma once

#include <cstdint>

namespace razadur {

enum class TPriceSource : std::uint8_t { psHost = 0,
                                         psPriceFeed = 1 };

// "psHost" or "psPriceFeed", as trace lines name a connection.
inline const char* PriceSourceName(TPriceSource source) {
  return source == TPriceSource::psHost ? "psHost" : "psPriceFeed";
}

}  // namespace razadur
