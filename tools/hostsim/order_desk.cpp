/*
 * Plays the order side of the host: requests are recorded and turned into timed entries of
 * schedule_, and one worker thread takes these when due, changes the order and sends the resulting
 * 3601 states and 3602 fills. SendNow and SendState do the same at once on the caller's thread.
 * lock_ guards orders, records and counters; sendLock_ is held from building a payload until it is
 * written, so that separate steps leave in the order their Seq numbers were given. Code that needs
 * both takes sendLock_ first, and lock_ is not held during a write. Methods ending in Locked
 * expect lock_ to be held.
 */
#include "hostsim/order_desk.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "hostsim/tag_value_writer.h"

namespace hostsim {
namespace {

std::string ValueOf(const TagValues& fields, std::string_view tag) {
  for (const auto& [name, value] : fields) {
    if (name == tag) return value;
  }
  return {};
}

void SetValue(TagValues& fields, const std::string& tag, const std::string& value) {
  // Changes the first field with this tag in place, so the order of the fields stays as it was; a
  // tag not yet there goes to the end.
  for (auto& [name, old] : fields) {
    if (name == tag) {
      old = value;
      return;
    }
  }
  fields.emplace_back(tag, value);
}

int Number(const std::string& text) { return std::atoi(text.c_str()); }

std::string PriceText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// Now as the host writes a date-time: yyyymmddhhnnss (UTC).
bool IsDone(int status) {
  // A finished order takes no more fills, amendments, cancels or refusals; OnRequest and
  // StepLocked both rely on this test.
  return status == kStatusRejected || status == kStatusCancelled || status == kStatusFilled;
}

// The fields of the new order that its states echo, in the order the host writes them.
constexpr const char* kEchoedTags[] = {"TA", "Ex", "C", "CD", "OTy", "Usr", "BS", "Pr2", "OC",
                                       "CTX", "Lnk", "XR", "GTD", "Ref", "Pri", "TgD", "BtID", "BtTy",
                                       "BtCt", "BtSt", "BgRf", "POD", "DFD", "sLoc", "rPr", "rPr2", "CID",
                                       "ERf", "MiCS", "MxCS", "RAN", "TicT", "EAc", "BOF", "Bdg", "ISI", "CP", "Me", "ReN"};
// The fields of the order that an amendment changes (besides lots and prices).
constexpr const char* kAmendedTags[] = {"Ref", "OC", "TgD", "Pri", "POD", "DFD"};

}  // namespace

std::string OrderRequest::Value(std::string_view tag) const { return ValueOf(fields, tag); }

bool OrderRequest::Has(std::string_view tag) const { return CountOf(tag) > 0; }

int OrderRequest::CountOf(std::string_view tag) const {
  return static_cast<int>(std::count_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == tag; }));
}

OrderDesk::OrderDesk(SimServer& host) : host_(host) {
  for (const char* code : {"3301", "3302", "3303", "3304"}) {
    host.OnMessage(code, [this](SimServer&, const ReceivedFrame& frame) { OnRequest(frame); });
  }
  host.OnMessage("3310", [this](SimServer&, const ReceivedFrame& frame) { OnWholesale(frame); });
  thread_ = std::thread([this] { Run(); });
}

OrderDesk::~OrderDesk() {
  // The handlers go first, so that no new request reaches the desk while it shuts down.
  for (const char* code : {"3301", "3302", "3303", "3304", "3310"}) host_.OnMessage(code, nullptr);
  // An empty write runs on the server's thread after any handler that is still running.
  host_.SendRaw("");
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void OrderDesk::SetDefaultScript(DeskScript script) {
  std::lock_guard lock(lock_);
  defaultScript_ = std::move(script);
}

void OrderDesk::ScriptNextOrder(DeskScript script) {
  std::lock_guard lock(lock_);
  nextScripts_.push_back(std::move(script));
}

void OrderDesk::SetAnswers(std::string_view code, bool answer) {
  std::lock_guard lock(lock_);
  answers_[std::string(code)] = answer;
}

void OrderDesk::OnRequest(const ReceivedFrame& frame) {
  OrderRequest request;
  request.time = frame.time;
  request.code = frame.code;
  request.fields = SplitTagValues(frame.payload);
  request.orderID = request.Value("OID");
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(lock_);
  requests_.push_back(request);
  changed_.notify_all();
  const std::string& id = request.orderID;
  if (request.code == "3301") {
    AcceptLocked(request, now);
    return;
  }
  const auto answer = answers_.find(request.code);
  // The request is already recorded, but for an unknown order or a code without an answer nothing
  // else happens: an amendment then does not change the order either.
  if (orders_.count(id) == 0 || answer == answers_.end() || !answer->second) return;
  DeskOrder& order = orders_.at(id);
  if (request.code == "3302" && !IsDone(order.status)) {
    // The amended values stand from now on; the answer reports them.
    if (request.Has("TLt")) order.targetLots = Number(request.Value("TLt"));
    if (request.Has("Pr")) order.price = request.Value("Pr");
    if (request.Has("Pr2")) order.price2 = request.Value("Pr2");
    for (const char* tag : kAmendedTags) {
      if (request.Has(tag)) SetValue(order.fields, tag, request.Value(tag));
    }
  }
  // Due at once, but answered by the worker thread, which looks at the order again: a fill in
  // between can finish it first.
  Schedule(now, Scheduled{id, DeskStep{}, request.code});
}

void OrderDesk::AcceptLocked(const OrderRequest& request, std::chrono::steady_clock::time_point now) {
  const std::string& id = request.orderID;
  // Leaving here also keeps a repeated or empty ID from using up a script meant for the next
  // order.
  if (id.empty() || orders_.count(id) != 0) return;  // a repeated order ID is not taken twice
  DeskOrder order;
  order.id = id;
  order.status = kStatusSent;  // received by the host
  order.targetLots = Number(request.Value("TLt"));
  order.price = request.Value("Pr");
  order.price2 = request.Value("Pr2");
  order.fields = request.fields;
  orders_.emplace(id, std::move(order));
  DeskScript script = defaultScript_;
  if (!nextScripts_.empty()) {
    script = std::move(nextScripts_.front());
    nextScripts_.pop_front();
  }
  auto at = now;
  for (DeskStep& step : script) {
    // Delays add up from step to step: 0 s, 1 s and 1 s fall due at 0, 1 and 2 seconds after the
    // order.
    at += step.after;
    Schedule(at, Scheduled{id, std::move(step), ""});
  }
}

// Each order of the message is taken as a new order of its own, the primary first.
void OrderDesk::OnWholesale(const ReceivedFrame& frame) {
  const TagValues fields = SplitTagValues(frame.payload);
  WholesaleBlocks blocks = SplitWholesaleBlocks(fields);
  WholesaleRecord record;
  record.time = frame.time;
  record.plain = std::move(blocks.plain);
  record.legs = std::move(blocks.legs);
  for (TagValues& block : blocks.orders) {
    OrderRequest order;
    order.time = frame.time;
    order.code = frame.code;
    order.fields = std::move(block);
    order.orderID = order.Value("OID");
    record.orders.push_back(std::move(order));
  }
  OrderRequest request;
  request.time = frame.time;
  request.code = frame.code;
  request.fields = fields;
  // The message counts as one request, under the ID of its primary order, however many orders it
  // holds; without orders the ID is empty.
  request.orderID = record.orders.empty() ? std::string() : record.orders.front().orderID;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(lock_);
  // Must come before the record is moved away below. Each accepted order takes its own script from
  // nextScripts_ while there are some.
  for (const OrderRequest& order : record.orders) AcceptLocked(order, now);
  wholesale_.push_back(std::move(record));
  requests_.push_back(std::move(request));
  changed_.notify_all();
}

void OrderDesk::Schedule(std::chrono::steady_clock::time_point at, Scheduled work) {
  schedule_.emplace(at, std::move(work));
  // Wakes Run even when it already waits for a later entry, so that an earlier one is not held up.
  changed_.notify_all();
}

// Gathers the fields first, then corrects them by tag and drops the empty ones at the end, so a
// later correction wins over an earlier one. The previous status goes out as OSt.
std::string OrderDesk::StateLocked(DeskOrder& order, int previous, const std::string& text,
                                   const TagValues& overrides) {
  order.historySeq += 1;
  statesSent_ += 1;
  const std::string now = UtcStampText();
  TagValues fields = {{"OID", order.id},
                      {"Sts", std::to_string(order.status)},
                      {"Fil", std::to_string(order.filled)},
                      {"Txt", text},
                      {"Seq", std::to_string(++sequence_)},
                      {"Flg", "1"},
                      {"OSt", std::to_string(previous)},
                      {"EID", "E" + order.id},
                      {"Pr", order.price},
                      {"TLt", std::to_string(order.targetLots)},
                      {"ALt", std::to_string(order.targetLots)},
                      {"AvP", order.filled > 0 ? PriceText(order.averagePrice) : ""},
                      {"HRx", now},
                      {"ERx", now},
                      {"EAk", now},
                      {"OHSq", std::to_string(order.historySeq)}};
  for (const char* tag : kEchoedTags) {
    if (std::string value = ValueOf(order.fields, tag); !value.empty()) fields.emplace_back(tag, value);
  }
  // The echoed Pr2 is the one from the new order; an amended price replaces it here, and an empty
  // one removes it.
  SetValue(fields, "Pr2", order.price2);
  if (order.status == kStatusCancelled) {
    // A cancelled order stands at the lots it filled.
    SetValue(fields, "TLt", std::to_string(order.filled));
    // With 2 of 5 lots filled both totals say 2; order.targetLots itself stays 5.
    SetValue(fields, "ALt", std::to_string(order.filled));
  }
  // Overrides come last and so beat the values above; an empty override takes its field out of the
  // message.
  for (const auto& [tag, value] : overrides) SetValue(fields, tag, value);
  TagValueWriter writer("3601");
  for (const auto& [tag, value] : fields) {
    if (!value.empty()) writer.Add(tag, value);
  }
  return writer.Text();
}

// The caller must pass at least one lot, which keeps the division below from becoming 0 / 0.
std::string OrderDesk::FillLocked(DeskOrder& order, int lots, const std::string& price) {
  const std::string fillPrice = price.empty() ? order.price : price;
  const double value = std::strtod(fillPrice.c_str(), nullptr);
  // Weighted by lots: 1 lot at 100 and then 3 at 104 give (100 * 1 + 104 * 3) / 4 = 103. This must
  // run before filled is raised.
  order.averagePrice = (order.averagePrice * order.filled + value * lots) / (order.filled + lots);
  order.filled += lots;
  order.fills += 1;
  fillsSent_ += 1;
  const std::string now = UtcStampText();
  TagValueWriter writer("3602");
  writer.Add("FID", order.id + "-" + std::to_string(order.fills))
      .Add("Seq", std::to_string(++sequence_))
      .Add("OID", order.id);
  for (const char* tag : {"Ex", "C", "CD", "BS", "TA", "Usr"}) {
    if (std::string field = ValueOf(order.fields, tag); !field.empty()) writer.Add(tag, field);
  }
  writer.Add("Fil", std::to_string(lots))
      .Add("Pr", fillPrice)
      .Add("DF", now)
      .Add("HRx", now)
      .Add("EID", "E" + order.id)
      .Add("FTy", "1");
  return writer.Text();
}

std::vector<std::string> OrderDesk::StepLocked(const std::string& id, const DeskStep& step) {
  const auto found = orders_.find(id);
  if (found == orders_.end()) return {};
  DeskOrder& order = found->second;
  const int previous = order.status;
  const int open = order.targetLots - order.filled;
  std::vector<std::string> payloads;
  switch (step.kind) {
    case DeskStep::Kind::Sent:
      order.status = kStatusSent;
      break;
    case DeskStep::Kind::Working:
      if (IsDone(order.status)) return {};
      order.status = order.filled > 0 ? kStatusPartFilled : kStatusWorking;
      break;
    case DeskStep::Kind::PartFill:
    case DeskStep::Kind::Fill: {
      // A part fill never exceeds the open lots: with 3 of 5 filled, a step of 4 fills 2 and the
      // order ends as filled.
      const int lots = step.kind == DeskStep::Kind::Fill ? open : std::min(step.lots, open);
      if (IsDone(order.status) || lots <= 0) return {};
      // The fill is booked first because the state reports its filled lots and average price. The
      // state is still sent first, so its Seq is one higher than that of the fill behind it.
      const std::string fill = FillLocked(order, lots, step.price);
      order.status = order.filled >= order.targetLots ? kStatusFilled : kStatusPartFilled;
      payloads.push_back(StateLocked(order, previous, "", {}));
      payloads.push_back(fill);
      return payloads;
    }
    case DeskStep::Kind::Refuse:
      if (IsDone(order.status)) return {};
      order.status = kStatusRejected;
      break;
    case DeskStep::Kind::Cancel:
      if (IsDone(order.status)) return {};
      order.status = kStatusCancelled;
      break;
  }
  payloads.push_back(StateLocked(order, previous, step.text, {}));
  return payloads;
}

std::vector<std::string> OrderDesk::AnswerLocked(const Scheduled& work) {
  // An empty code marks a step from a script; otherwise the entry answers a request.
  if (work.code.empty()) return StepLocked(work.id, work.step);
  const auto found = orders_.find(work.id);
  if (found == orders_.end()) return {};
  DeskOrder& order = found->second;
  if (work.code == "3302" && !IsDone(order.status)) return StepLocked(work.id, DeskStep::Working());
  if (work.code == "3303" && !IsDone(order.status)) return StepLocked(work.id, DeskStep::Cancel());
  // A status query, or a request for an order that is done: its state as it stands.
  return {StateLocked(order, order.status, "", {})};
}

void OrderDesk::Run() {
  std::unique_lock lock(lock_);
  for (;;) {
    if (stopping_) return;
    if (schedule_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto next = schedule_.begin();
    if (next->first > std::chrono::steady_clock::now()) {
      // After any wake-up the loop starts over, since the stop flag or the earliest entry may have
      // changed meanwhile.
      changed_.wait_until(lock, next->first);
      continue;
    }
    const Scheduled work = next->second;
    schedule_.erase(next);
    // Covers the time between leaving the schedule and the end of the write; without it WaitIdle
    // would report idle too early.
    sending_ = true;
    lock.unlock();
    {
      // lock_ has to be released before this: SendNow holds sendLock_ while it waits for lock_,
      // and the opposite order here could deadlock.
      std::lock_guard send(sendLock_);
      std::vector<std::string> payloads;
      {
        std::lock_guard state(lock_);
        // Worked out now and not when scheduled, so it takes in what happened to the order since;
        // an empty result sends nothing.
        payloads = AnswerLocked(work);
      }
      if (!payloads.empty()) host_.SendMerged(payloads);
    }
    lock.lock();
    sending_ = false;
    changed_.notify_all();
  }
}

// False means either that the step did not apply or that SendMerged gave false; in the second case
// the order has changed all the same.
bool OrderDesk::SendNow(const std::string& id, const DeskStep& step) {
  std::lock_guard send(sendLock_);
  std::vector<std::string> payloads;
  {
    std::lock_guard state(lock_);
    payloads = StepLocked(id, step);
  }
  return !payloads.empty() && host_.SendMerged(payloads);
}

bool OrderDesk::Sent(const std::string& id) { return SendNow(id, DeskStep::Sent()); }
bool OrderDesk::Working(const std::string& id) { return SendNow(id, DeskStep::Working()); }
bool OrderDesk::PartFill(const std::string& id, int lots, const std::string& price) {
  return SendNow(id, DeskStep::PartFill(lots, {}, price));
}
bool OrderDesk::Fill(const std::string& id, const std::string& price) { return SendNow(id, DeskStep::Fill({}, price)); }
bool OrderDesk::Refuse(const std::string& id, const std::string& text) { return SendNow(id, DeskStep::Refuse(text)); }
bool OrderDesk::Cancel(const std::string& id, const std::string& text) {
  return SendNow(id, DeskStep::Cancel({}, text));
}

bool OrderDesk::SendState(const std::string& id, int status, const TagValues& overrides) {
  std::lock_guard send(sendLock_);
  std::string payload;
  {
    std::lock_guard state(lock_);
    const auto found = orders_.find(id);
    if (found == orders_.end()) return false;
    // The state is built from a copy, so the order keeps its real status, which goes out as OSt.
    // Only the history number is carried back, so the next state continues the count.
    DeskOrder copy = found->second;
    copy.status = status;
    payload = StateLocked(copy, found->second.status, "", overrides);
    found->second.historySeq = copy.historySeq;
  }
  return host_.SendFrame(payload);
}

std::vector<OrderRequest> OrderDesk::Requests() const {
  std::lock_guard lock(lock_);
  return requests_;
}

std::vector<OrderRequest> OrderDesk::RequestsOf(std::string_view code) const {
  std::lock_guard lock(lock_);
  std::vector<OrderRequest> found;
  for (const auto& request : requests_) {
    if (request.code == code) found.push_back(request);
  }
  return found;
}

std::vector<WholesaleRecord> OrderDesk::WholesaleRequests() const {
  std::lock_guard lock(lock_);
  return wholesale_;
}

bool OrderDesk::WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  // Counts all requests since the desk was made, so a caller that waits for one more must ask for
  // the old total plus one.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

bool OrderDesk::WaitIdle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(lock_);
  // Idle needs both: nothing scheduled, even for later, and no write under way in Run. Sends made
  // through SendNow are not covered.
  return changed_.wait_for(lock, limit, [&] { return schedule_.empty() && !sending_; });
}

std::optional<DeskOrder> OrderDesk::Order(const std::string& id) const {
  std::lock_guard lock(lock_);
  const auto found = orders_.find(id);
  if (found == orders_.end()) return std::nullopt;
  return found->second;
}

int OrderDesk::StatesSent() const {
  std::lock_guard lock(lock_);
  return statesSent_;
}

int OrderDesk::FillsSent() const {
  std::lock_guard lock(lock_);
  return fillsSent_;
}

}  // namespace hostsim
