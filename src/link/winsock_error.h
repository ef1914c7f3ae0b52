// Fixed texts of the WinSock error codes, used by every log line of the link layer.
#pragma once

#include <string>

namespace razadur {

std::string WinsockErrorDesc(int code);

}  // namespace razadur
