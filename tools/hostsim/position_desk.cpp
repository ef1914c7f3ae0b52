/*
 * Builds fill and position reports as tagged text and sends them through the SimServer, keeping
 * each payload that went out. The public send calls pass through one private Send, whose lock
 * covers both the write and the record. The free functions hold no state, so a test can also
 * splice their payloads into a download.
 */
#include "hostsim/position_desk.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "hostsim/logon_host.h"
#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

}  // namespace

std::string PositionPayload(const DeskPosition& position, int code) {
  return TagValueWriter(std::to_string(code))
      .Add("Ex", position.exchange)
      .Add("C", position.commodity)
      .Add("CD", position.contractDate)
      .Add("TA", position.account)
      .Add("Psl", std::to_string(position.longLots))
      .Add("Pss", std::to_string(position.shortLots))
      .Add("Pr", position.price)
      .Add("OPr", position.premium)
      .Text();
}

std::string FillPayload(const DeskFill& fill) {
  // Read once, so DF and HRx carry the same stamp even when it is taken from the clock.
  const std::string filled = fill.filled.empty() ? UtcStampText() : fill.filled;
  TagValueWriter writer("3602");
  writer.Add("FID", fill.fillID)
      .Add("Ex", fill.exchange)
      .Add("C", fill.commodity)
      .Add("CD", fill.contractDate)
      .Add("BS", std::to_string(fill.buySell))
      .Add("Fil", std::to_string(fill.lots))
      .Add("Pr", fill.price)
      .Add("OID", fill.orderID)
      .Add("DF", filled)
      .Add("HRx", filled)
      .Add("FTy", std::to_string(fill.fillType))
      .Add("TA", fill.account);
  // These two tags go out only when set; the ones above are added for every fill.
  if (!fill.user.empty()) writer.Add("Usr", fill.user);
  if (!fill.exchangeOrderID.empty()) writer.Add("EID", fill.exchangeOrderID);
  return writer.Text();
}

std::vector<std::string> WithPayloadsBeforeComplete(std::vector<std::string> download,
                                                    const std::vector<std::string>& payloads) {
  auto complete = std::find_if(download.begin(), download.end(),
                               [](const std::string& payload) { return FieldValue(payload, "Msg") == "3620"; });
  // Inserting at the found position keeps the payloads' order: {a, 3620} with {x, y} gives {a, x,
  // y, 3620}. Without a 3620 the position is end(), so they are appended.
  download.insert(complete, payloads.begin(), payloads.end());
  return download;
}

bool PositionDesk::SendFill(const DeskFill& fill) { return Send(FillPayload(fill)); }

bool PositionDesk::SendStartOfDay(const DeskPosition& position, int code) {
  return Send(PositionPayload(position, code));
}

bool PositionDesk::SendEndOfDay(const DeskPosition& position, int code) {
  return Send(PositionPayload(position, code));
}

std::vector<std::string> PositionDesk::Sent() const {
  // Send holds this lock during its write, so a call here waits for a send in progress.
  std::lock_guard lock(lock_);
  return sent_;
}

bool PositionDesk::Send(std::string payload) {
  // Held while sending, so that the frames go out in the order they were asked for.
  std::lock_guard lock(lock_);
  // A failed send leaves no record, so Sent() lists only frames the server accepted.
  if (!host_.SendFrame(payload)) return false;
  sent_.push_back(std::move(payload));
  return true;
}

}  // namespace hostsim
