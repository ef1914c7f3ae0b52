// The small requests sent to the trading host outside order handling.
#pragma once

#include <string_view>

#include "link/host_message.h"

namespace razadur {

// 3363, sent by nqLogOff while logged on and connected.
class TMSQTVLogOff : public TSendHostMessage {
 public:
  TMSQTVLogOff();
};

// 3342, the client report download, asked for after the logon's download.
class TMReportRequest : public TSendHostMessage {
 public:
  void SetFields();
};

// 3341, more pre-allocated order IDs.
class TMOrderIDsRequest : public TSendHostMessage {
 public:
  TMOrderIDsRequest();
};

// 3306, the acknowledgement of a host user message: its ID and the session's user name.
class TMSQTVUserMessageAckn : public TSendHostMessage {
 public:
  TMSQTVUserMessageAckn(std::string_view seq, std::string_view userName);
};

// 3361, the host handshake, stamped with the local time as "yyyymmddhhnnss".
class TMHostHandshake : public TSendHostMessage {
 public:
  TMHostHandshake();
};

}  // namespace razadur
