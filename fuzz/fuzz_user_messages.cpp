// The texts for the trader and the report data on arbitrary bytes: the first byte picks the
// message (price-feed user message 2, broadcast 314 or 345, report 48, report type 54 or 55,
// each read as it is after its code; host 3603 or 3701 parsed from the rest) and a download
// (bit 7). Nothing may read past a message; every stored user message has an ID and holds no
// more than its layout's fields, and the queues stay loadable from their stored form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/callback_queue.h"
#include "link/message_dispatch.h"
#include "model/model_context.h"
#include "model/report_queue.h"
#include "model/user_message_queue.h"
#include "session/session.h"

namespace {

using namespace razadur;

struct MessageWorld {
  TClassAPI session;

  MessageWorld() {
    SetCurrentModel(&session);
    session.UserMessageQ = std::make_unique<TUserMessageQ>();
    session.ReportQ = std::make_unique<TReportQ>();
    session.ReportTypeQ = std::make_unique<TReportTypeQ>();
    session.NotifyAllMessages = true;
  }

  void Reset() {
    session.UserMessageQ->Clear();
    session.ReportQ->Clear();
    session.ReportTypeQ->Clear();
    session.ReportTypeQ->AddType("Margin");
    ClearCallbacks();
  }
};

// A queue's stored form reads back into a queue of the same count.
template <class Queue>
void CheckReloads(Queue& queue) {
  TMemoryStream stream;
  if (!queue.SaveToStream(stream, SectionPlace::First)) std::abort();
  Queue loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream, true, SectionPlace::First);
  if (loaded.Count() != queue.Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MessageWorld world;
  if (size == 0) return 0;
  world.Reset();
  static const char* const kCodes[] = {"0002", "0314", "0345", "0048", "0054", "0055"};
  const std::uint8_t pick = data[0] & 0x7F;
  world.session.Downloading = (data[0] & 0x80) != 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string message;
  TPriceSource source = TPriceSource::psPriceFeed;
  if (pick % 8 < 6) {
    message = kCodes[pick % 8] + rest;
  } else {
    source = TPriceSource::psHost;
    message = std::string(pick % 8 == 6 ? "Msg=3603\x01" : "Msg=3701\x01") + rest;
  }
  std::string code;
  ProcessMessage(world.session, reinterpret_cast<const std::uint8_t*>(message.data()), source,
                 static_cast<int>(message.size()), code);
  TUserMessageQ& messages = *world.session.UserMessageQ;
  for (std::int32_t i = 0; i < messages.Count(); ++i) {
    const TUserMessage* stored = messages.ItemAt(i);
    if (stored->Sequence.empty()) std::abort();
    // A feed message's ID and text, or a broadcast's exchange, ": " and text, read no further.
    if (source == TPriceSource::psPriceFeed && (stored->Sequence.size() > 11 || stored->Content.size() > 512)) {
      std::abort();
    }
  }
  CheckReloads(messages);
  CheckReloads(*world.session.ReportQ);
  CheckReloads(*world.session.ReportTypeQ);
  return 0;
}
