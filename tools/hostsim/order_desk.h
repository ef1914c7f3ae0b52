// The order desk of the simulated trading host, plugged into its SimServer: it records every
// order request it receives (3301 new order, 3302 amendment, 3303 cancellation, 3304 status
// query) and every wholesale order message (3310, two orders in one) with its tags, keeps each order as the host sees it, and answers with order states
// 3601 and fills 3602 as the test or the demo scripts it.
//
// A new order follows a script of steps (working, part fill, fill, refusal, cancellation),
// each after its own pause from the previous one: the script given for the next new order
// (ScriptNextOrder, first in first out), else the default script ({Working} unless set).
// Amendments are answered with the amended working state, cancellations with the cancelled
// state and status queries with the order's current state, unless switched off; a request for
// an order the desk does not hold is recorded and not answered. Automatic answers go out on
// the desk's own thread in the order they were scheduled; the direct calls (Working, Fill...)
// send at once on the caller's thread and must not be made from a SimServer handler.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "hostsim/sim_server.h"
#include "hostsim/wholesale_blocks.h"

namespace hostsim {

// Host order statuses the desk sends.
inline constexpr int kStatusSent = 2;
inline constexpr int kStatusWorking = 3;
inline constexpr int kStatusRejected = 4;
inline constexpr int kStatusCancelled = 5;
inline constexpr int kStatusPartFilled = 7;
inline constexpr int kStatusFilled = 10;
inline constexpr int kStatusCancelPending = 11;
inline constexpr int kStatusAmendPending = 12;

// One order request as received.
struct OrderRequest {
  std::chrono::steady_clock::time_point time;
  std::string code;
  std::string orderID;
  // Every field in arrival order, "Msg" first.
  TagValues fields;

  // The first value of the tag; empty when absent.
  std::string Value(std::string_view tag) const;
  bool Has(std::string_view tag) const;
  int CountOf(std::string_view tag) const;
};

// One wholesale order message as received: each order's block as a request of code 3310 (its
// ID from its own "OID"), the leg fills' blocks, and the fields outside any group.
struct WholesaleRecord {
  std::chrono::steady_clock::time_point time;
  TagValues plain;
  std::vector<OrderRequest> orders;
  std::vector<TagValues> legs;
};

// One step of an order's script, taken `after` the previous step (or the request).
struct DeskStep {
  enum class Kind { Sent,
                    Working,
                    PartFill,
                    Fill,
                    Refuse,
                    Cancel };
  Kind kind = Kind::Working;
  // PartFill: the lots of this fill.
  int lots = 0;
  // Fills: the fill price; empty gives the order's price.
  std::string price;
  // Refuse and Cancel: the reason text.
  std::string text;
  std::chrono::milliseconds after{0};

  static DeskStep Sent(std::chrono::milliseconds after = {}) { return {Kind::Sent, 0, "", "", after}; }
  static DeskStep Working(std::chrono::milliseconds after = {}) { return {Kind::Working, 0, "", "", after}; }
  static DeskStep PartFill(int lots, std::chrono::milliseconds after = {}, std::string price = "") {
    return {Kind::PartFill, lots, std::move(price), "", after};
  }
  // The lots still open.
  static DeskStep Fill(std::chrono::milliseconds after = {}, std::string price = "") {
    return {Kind::Fill, 0, std::move(price), "", after};
  }
  static DeskStep Refuse(std::string text, std::chrono::milliseconds after = {}) {
    return {Kind::Refuse, 0, "", std::move(text), after};
  }
  static DeskStep Cancel(std::chrono::milliseconds after = {}, std::string text = "") {
    return {Kind::Cancel, 0, "", std::move(text), after};
  }
};
using DeskScript = std::vector<DeskStep>;

// An order as the desk holds it.
struct DeskOrder {
  std::string id;
  // Sent (received by the host) until the first answer.
  int status = 0;
  int targetLots = 0;
  int filled = 0;
  std::string price;
  std::string price2;
  double averagePrice = 0;
  int fills = 0;
  // The order's history sequence: one more for each state sent.
  int historySeq = 0;
  // The fields of the new order, amended by later requests.
  TagValues fields;
};

class OrderDesk {
 public:
  explicit OrderDesk(SimServer& host);
  ~OrderDesk();
  OrderDesk(const OrderDesk&) = delete;
  OrderDesk& operator=(const OrderDesk&) = delete;

  void SetDefaultScript(DeskScript script);
  void ScriptNextOrder(DeskScript script);
  // Whether requests of the code (3302, 3303, 3304) are answered; all are by default.
  void SetAnswers(std::string_view code, bool answer);

  // Direct answers for an order the desk holds; false when it holds none, the order is done
  // (a fill or part fill for it) or the send failed.
  bool Sent(const std::string& id);
  bool Working(const std::string& id);
  bool PartFill(const std::string& id, int lots, const std::string& price = "");
  bool Fill(const std::string& id, const std::string& price = "");
  bool Refuse(const std::string& id, const std::string& text);
  bool Cancel(const std::string& id, const std::string& text = "");
  // A 3601 of the order in this status, its fields changed or added by `overrides`; the
  // order's own state is not changed (odd reports, repeats, ORPI states).
  bool SendState(const std::string& id, int status, const TagValues& overrides = {});

  std::vector<OrderRequest> Requests() const;
  std::vector<OrderRequest> RequestsOf(std::string_view code) const;
  std::vector<WholesaleRecord> WholesaleRequests() const;
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
  // Every scheduled answer has gone out.
  bool WaitIdle(std::chrono::milliseconds limit) const;
  std::optional<DeskOrder> Order(const std::string& id) const;
  int StatesSent() const;
  int FillsSent() const;

 private:
  struct Scheduled {
    std::string id;
    DeskStep step;
    // Set for the answer of an amendment, cancellation or status query.
    std::string code;
  };

  void OnRequest(const ReceivedFrame& frame);
  void OnWholesale(const ReceivedFrame& frame);
  // A new order the desk takes (not a repeated ID), its script scheduled. Called with lock_ held.
  void AcceptLocked(const OrderRequest& request, std::chrono::steady_clock::time_point now);
  void Schedule(std::chrono::steady_clock::time_point at, Scheduled work);
  void Run();
  // The payloads of a step; empty when it does not apply. Called with lock_ held.
  std::vector<std::string> StepLocked(const std::string& id, const DeskStep& step);
  std::vector<std::string> AnswerLocked(const Scheduled& work);
  std::string StateLocked(DeskOrder& order, int previous, const std::string& text, const TagValues& overrides);
  std::string FillLocked(DeskOrder& order, int lots, const std::string& price);
  bool SendNow(const std::string& id, const DeskStep& step);

  SimServer& host_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  // Held while a direct answer is built and sent, so that the sequences go out in order.
  std::mutex sendLock_;
  std::vector<OrderRequest> requests_;
  std::vector<WholesaleRecord> wholesale_;
  std::map<std::string, DeskOrder> orders_;
  DeskScript defaultScript_{DeskStep::Working()};
  std::deque<DeskScript> nextScripts_;
  std::map<std::string, bool, std::less<>> answers_{{"3302", true}, {"3303", true}, {"3304", true}};
  std::multimap<std::chrono::steady_clock::time_point, Scheduled> schedule_;
  bool sending_ = false;
  bool stopping_ = false;
  std::int64_t sequence_ = 0;
  int statesSent_ = 0;
  int fillsSent_ = 0;
  std::thread thread_;
};

}  // namespace hostsim
