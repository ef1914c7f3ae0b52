// The session's side of the SSL connections: what they read of it and ask of it.
#pragma once

#include <memory>

#include "base/price_source.h"

namespace razadur {

class TClassAPI;
class TConnection;

// The SSL connection of a side, with its certificate name (HostCertName or PriceCertName).
std::shared_ptr<TConnection> MakeSSLConnection(TClassAPI& session, TPriceSource source);

}  // namespace razadur
