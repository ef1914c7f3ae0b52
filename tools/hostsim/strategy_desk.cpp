/*
 * Two handlers registered on the host turn strategy creation frames into a StrategyRequest and
 * pass it to Answer, which replies and records it. A tagged frame is complete in itself, while
 * fixed-width frames build up in pending_ until leg number 1 arrives. The handlers run on the
 * server's thread and the setters and Requests may be called from another, so lock_ guards the
 * shared state.
 */
#include "hostsim/strategy_desk.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "hostsim/logon_host.h"
#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  // With "  AB ", first is 2 and the last non-blank is 3, so two characters are kept.
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Positions 0 to 153 of a 0094, blanks past the end.
std::string FixedField(const std::string& payload, std::size_t offset, std::size_t width) {
  if (offset >= payload.size()) return {};
  return Trimmed(std::string_view(payload).substr(offset, width));
}

// The legs of a 3365: each "X1" opens a leg, the other codes belong to the leg open.
std::vector<StrategyRequestLeg> TaggedLegs(const std::string& payload) {
  std::vector<StrategyRequestLeg> legs;
  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t end = payload.find('\x01', start);
    if (end == std::string::npos) end = payload.size();
    const std::string field = payload.substr(start, end - start);
    // For a last field without a terminator this lands past the payload's end and stops the loop.
    start = end + 1;
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos) continue;
    const std::string tag = field.substr(0, equals);
    const std::string value = field.substr(equals + 1);
    if (tag == "X1") legs.emplace_back();
    // Fields ahead of the first "X1" have no leg to go to and are dropped.
    if (legs.empty()) continue;
    if (tag == "X1") legs.back().x1 = value;
    if (tag == "X2") legs.back().x2 = value;
    if (tag == "X3") legs.back().x3 = value;
    if (tag == "X4") legs.back().x4 = value;
    if (tag == "X5") legs.back().ratio = value;
  }
  return legs;
}

}  // namespace

StrategyDesk::StrategyDesk(SimServer& host) {
  // Both handlers capture this, so the desk must outlive the host's delivery of frames.
  host.OnMessage("3365", [this](SimServer& server, const ReceivedFrame& frame) { OnTagged(server, frame); });
  host.OnMessage("0094", [this](SimServer& server, const ReceivedFrame& frame) { OnFixed(server, frame); });
}

void StrategyDesk::SetRefusal(std::string reason) {
  std::lock_guard lock(lock_);
  refusal_ = std::move(reason);
  refusing_ = true;
}

void StrategyDesk::ClearRefusal() {
  std::lock_guard lock(lock_);
  refusing_ = false;
}

void StrategyDesk::SetCreatedName(std::string name) {
  std::lock_guard lock(lock_);
  createdName_ = std::move(name);
}

std::vector<StrategyRequest> StrategyDesk::Requests() const {
  std::lock_guard lock(lock_);
  return requests_;
}

void StrategyDesk::OnTagged(SimServer& server, const ReceivedFrame& frame) {
  StrategyRequest request;
  request.tagged = true;
  request.exchange = FieldValue(frame.payload, "Ex");
  request.commodity = FieldValue(frame.payload, "C");
  request.legsText = FieldValue(frame.payload, "CD");
  request.expiry = FieldValue(frame.payload, "XD");
  request.lastTrade = FieldValue(frame.payload, "LT");
  request.user = FieldValue(frame.payload, "Usr");
  request.legs = TaggedLegs(frame.payload);
  Answer(server, std::move(request));
}

void StrategyDesk::OnFixed(SimServer& server, const ReceivedFrame& frame) {
  const std::string& body = frame.payload;
  // A blank or non-numeric field gives 0, which does not complete the request.
  const int legNumber = std::atoi(FixedField(body, 74, 4).c_str());
  StrategyRequest request;
  {
    std::lock_guard lock(lock_);
    // Set on each leg, because the exchange below leaves a fresh request whose tagged is true.
    pending_.tagged = false;
    pending_.exchange = FixedField(body, 4, 10);
    pending_.commodity = FixedField(body, 14, 10);
    pending_.legsText = FixedField(body, 24, 50);
    pending_.expiry = FixedField(body, 78, 8);
    pending_.lastTrade = FixedField(body, 86, 8);
    // Kept in arrival order, unlike legs: frames 3, 2, 1 give legNumbers 3, 2, 1 but legs 1, 2, 3.
    pending_.legNumbers.push_back(legNumber);
    StrategyRequestLeg leg{FixedField(body, 104, 10), FixedField(body, 114, 10), FixedField(body, 124, 10),
                           FixedField(body, 134, 10), FixedField(body, 144, 10)};
    // The legs come last first: each goes in front.
    pending_.legs.insert(pending_.legs.begin(), std::move(leg));
    if (legNumber != 1) return;
    // Takes the gathered request and empties pending_ in one step, so the next strategy starts
    // without old legs.
    request = std::exchange(pending_, StrategyRequest{});
  }
  // Called after the block has released lock_, since Answer takes the same non-recursive mutex.
  Answer(server, std::move(request));
}

void StrategyDesk::Answer(SimServer& server, StrategyRequest request) {
  std::string reply;
  {
    std::lock_guard lock(lock_);
    TagValueWriter writer(refusing_ ? "3629" : "3628");
    writer.Add("Usr", request.user).Add("Ex", request.exchange).Add("C", request.commodity).Add("CD", request.legsText);
    if (refusing_) {
      writer.Add("Txt", refusal_);
    } else {
      writer.Add("CDG", createdName_);
    }
    reply = writer.Text();
    // The move comes after the writer has read the request's fields. Recording before sending
    // means a client holding the reply can already be found in Requests.
    requests_.push_back(std::move(request));
  }
  server.SendFrame(reply);
}

}  // namespace hostsim
