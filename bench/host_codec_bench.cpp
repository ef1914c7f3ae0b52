// Parsing and building a 25-field host order message, beside QuickFIX's parser and builder
// on a FIX message with the same fields when QuickFIX was found at configure time.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "link/host_message.h"
#include "link/tag_value_fields.h"

#if defined(RAZADUR_WITH_QUICKFIX)
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "quickfix/fix_order_codec.h"
#endif

namespace {

struct OrderField {
  razadur::TFieldTag tag;
  int fixTag;
  std::string_view value;
};

// The order message's fields, "Msg" first; each has a FIX tag of like meaning. Both sides get
// the values with their lengths, as a caller holding them in strings has them; our tags carry
// their keys, as a builder's literals do.
constexpr std::array<OrderField, 25> kOrder = {{
    {"Msg", 35, "3301"},
    {"OID", 11, "1234567"},
    {"TAc", 1, "ACCT-001"},
    {"Exc", 207, "LIFFE"},
    {"Com", 55, "FTSE100"},
    {"CDt", 200, "20240315"},
    {"BS", 54, "1"},
    {"TLt", 38, "25"},
    {"Pr1", 44, "7512.5"},
    {"Pr2", 99, "7500.0"},
    {"OTy", 40, "2"},
    {"GTD", 432, "20240320"},
    {"Txt", 58, "client order text"},
    {"Ref", 526, "REF-0001"},
    {"Usr", 50, "trader1"},
    {"Snt", 52, "20240314093015"},
    {"Ccy", 15, "GBP"},
    {"PSq", 34, "4711"},
    {"DFD", 18, "N"},
    {"Par", 583, "998877"},
    {"Clr", 439, "CLR1"},
    {"Bkr", 76, "BRK9"},
    {"Opn", 77, "O"},
    {"MLt", 110, "5"},
    {"Seq", 9000, "42"},
}};

class OrderMessage : public razadur::TSendHostMessage {};

std::string BuildHostPayload() {
  OrderMessage message;
  for (const auto& field : kOrder) message.Fields.AddField(field.tag, field.value, false, -1, -1);
  razadur::TFrameBuffer frame;
  if (!message.FillBuffer(frame)) return {};
  return frame.substr(2);
}

void HostBuild(benchmark::State& state) {
  for (auto _ : state) {
    OrderMessage message;
    for (const auto& field : kOrder) {
      message.Fields.AddField(field.tag, field.value, false, -1, -1);
    }
    razadur::TFrameBuffer frame;
    benchmark::DoNotOptimize(message.FillBuffer(frame));
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(HostBuild);

void HostParse(benchmark::State& state) {
  const std::string payload = BuildHostPayload();
  for (auto _ : state) {
    razadur::TFieldsList fields;
    fields.SetFieldsFromBuffer(payload.data(), payload.size());
    benchmark::DoNotOptimize(fields.GetFieldValue("Seq", 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(HostParse);

#if defined(RAZADUR_WITH_QUICKFIX)
// The same fields but "Msg", which travels as the header's message type "D".
std::vector<fixside::FixField> FixFields() {
  std::vector<fixside::FixField> fields;
  for (std::size_t i = 1; i < kOrder.size(); ++i) {
    fields.push_back({kOrder[i].fixTag, kOrder[i].value.data(), kOrder[i].value.size()});
  }
  return fields;
}

void QuickFixBuild(benchmark::State& state) {
  const auto fields = FixFields();
  for (auto _ : state) {
    std::string text = fixside::BuildFixOrder(fields.data(), fields.size());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(QuickFixBuild);

void QuickFixParse(benchmark::State& state) {
  const auto fields = FixFields();
  const std::string text = fixside::BuildFixOrder(fields.data(), fields.size());
  for (auto _ : state) benchmark::DoNotOptimize(fixside::ParseFixOrder(text, 9000));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(QuickFixParse);

// Each iteration times one pair: a batch of our side and a batch of QuickFIX's, the side timed
// first alternating from pair to pair, so that a noisy moment of the machine hits a pair, whose
// ratio the median then sets aside, rather than one side. Each side's batch takes about the same
// time. The counters are each side's median time per message over the pairs and the median of
// the pairs' ratios (QuickFIX's time over ours) beside the goal for that ratio.
template <class Ours, class Theirs>
void SideBySide(benchmark::State& state, Ours ours, Theirs theirs, int oursBatch, int theirsBatch, double goal) {
  using Clock = std::chrono::steady_clock;
  const auto perMessage = [](Clock::duration time, int batch) {
    return std::chrono::duration<double, std::nano>(time).count() / batch;
  };
  const auto timed = [&](auto& side, int batch) {
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) side();
    return perMessage(Clock::now() - start, batch);
  };
  std::vector<double> oursNs;
  std::vector<double> theirsNs;
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    double oursTime = 0;
    double theirsTime = 0;
    if (oursFirst) {
      oursTime = timed(ours, oursBatch);
      theirsTime = timed(theirs, theirsBatch);
    } else {
      theirsTime = timed(theirs, theirsBatch);
      oursTime = timed(ours, oursBatch);
    }
    oursFirst = !oursFirst;
    oursNs.push_back(oursTime);
    theirsNs.push_back(theirsTime);
    ratios.push_back(oursTime > 0 ? theirsTime / oursTime : 0);
  }
  const auto median = [](std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
  };
  state.counters["ours_ns"] = median(oursNs);
  state.counters["quickfix_ns"] = median(theirsNs);
  state.counters["x_quickfix"] = median(ratios);
  state.counters["goal_x"] = goal;
  state.counters["pairs"] = static_cast<double>(ratios.size());
}

void ParseBesideQuickFix(benchmark::State& state) {
  const std::string payload = BuildHostPayload();
  const auto fields = FixFields();
  const std::string text = fixside::BuildFixOrder(fields.data(), fields.size());
  SideBySide(
      state,
      [&] {
        razadur::TFieldsList list;
        list.SetFieldsFromBuffer(payload.data(), payload.size());
        benchmark::DoNotOptimize(list.GetFieldValue("Seq", 0));
      },
      [&] { benchmark::DoNotOptimize(fixside::ParseFixOrder(text, 9000)); }, 40, 4, 10);
}
BENCHMARK(ParseBesideQuickFix);

void BuildBesideQuickFix(benchmark::State& state) {
  const auto fields = FixFields();
  SideBySide(
      state,
      [&] {
        OrderMessage message;
        for (const auto& field : kOrder) message.Fields.AddField(field.tag, field.value, false, -1, -1);
        razadur::TFrameBuffer frame;
        benchmark::DoNotOptimize(message.FillBuffer(frame));
        benchmark::DoNotOptimize(frame.data());
      },
      [&] {
        std::string text = fixside::BuildFixOrder(fields.data(), fields.size());
        benchmark::DoNotOptimize(text.data());
      },
      40, 4, 5);
}
BENCHMARK(BuildBesideQuickFix);
#endif

}  // namespace
