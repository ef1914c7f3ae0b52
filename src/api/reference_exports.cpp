// Exports over exchanges, exchange rates, trader accounts, order types and commodities.
#include <cstring>
#include <string>

#include "api/reference_export_support.h"
#include "api/reference_records.h"
#include "base/number_text.h"
#include "model/commodity_queue.h"
#include "model/exchange_queue.h"
#include "model/order_type_queue.h"
#include "model/trader_account_queue.h"
#include "razadur.h"

using namespace razadur;

namespace {

// A count export: count := the queue's item count.
template <class QueueOf>
int CountExport(std::string_view routine, int32_t* count, QueueOf queueOf) {
  // The selector runs only after the status check and under the model lock, and it returns a
  // reference to the session's own queue member, so nothing is copied to count it.
  return GuardedExport(routine, [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      // A null count is refused here, after the session checks, so a caller who is not logged on
      // gets that status instead of the argument error. A queue that does not exist yet is
      // reported as 0 with NQ_SUCCESS.
      OutArgument(count) = CountOf(queueOf(session));
      TraceCall(std::string(routine) + " " + std::to_string(*count));
      return NQ_SUCCESS;
    });
  });
}

// The caller's rate buffer: 21 bytes.
constexpr std::size_t kRateTextWidth = 21;

// Valid positions run from 0 to count - 1: a count of 3 accepts 0, 1 and 2, and a count of 0
// refuses every index. The callers rely on this before they dereference the queue, since CountOf
// gives 0 for an absent one.
bool ValidIndex(std::int32_t index, std::int32_t count) { return index >= 0 && index < count; }

}  // namespace

extern "C" {

NQ_EXPORT int32_t NQ_CALL nqCountExchanges(int32_t* count) {
  return CountExport(
      "nqCountExchanges", count, [](TClassAPI & s) -> auto& { return s.ExchangeQ; });
}

NQ_EXPORT int32_t NQ_CALL nqGetExchange(int32_t index, TExchangeRec* exchange) {
  return GuardedExportZeroing("nqGetExchange", exchange, sizeof(TExchangeRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TExchangeRec& record = OutArgument(exchange);
      // There is no separate test for an empty queue here, so an empty or absent exchange list
      // answers NQ_INVALID_INDEX, where the trader, order type and commodity exports answer
      // NQ_NO_DATA.
      if (!ValidIndex(index, CountOf(session.ExchangeQ))) {
        SafeZeroMemory(&record, sizeof(record));
        return NQ_INVALID_INDEX;
      }
      FillExchangeRec(*session.ExchangeQ->ItemAt(index), record);
      TraceCall("nqGetExchange " + std::string(record.Name));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetExchangeByName(const char* name, TExchangeRec* exchange) {
  return GuardedExportZeroing("nqGetExchangeByName", exchange, sizeof(TExchangeRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TExchangeRec& record = OutArgument(exchange);
      const std::string text = CallerText(name, kNameWidth);
      // The result is carried to one trace call at the end, so an empty list and an unknown name
      // are traced as well as a hit. Most look-ups here return early on failure and trace
      // successes only.
      int result = NQ_SUCCESS;
      // This test also covers an absent queue, so it must stay ahead of the look-up, which
      // dereferences the pointer. The record is not zeroed on this branch, unlike on the
      // unknown-name one.
      if (CountOf(session.ExchangeQ) == 0) {
        result = NQ_NO_DATA;
      } else if (const TExchange* found = session.ExchangeQ->ItemByKey(text)) {
        FillExchangeRec(*found, record);
      } else {
        SafeZeroMemory(&record, sizeof(record));
        result = NQ_UNKNOWN_EXCHANGE;
      }
      TraceCall("nqGetExchangeByName " + text + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqExchangeExists(const char* name) {
  return GuardedExport("nqExchangeExists", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      const std::string text = CallerText(name, kNameWidth);
      // The starting value is the answer for a name that is not in a filled list. It differs from
      // nqGetExchangeByName, which answers NQ_UNKNOWN_EXCHANGE for the same name.
      int result = NQ_GENERIC_ERROR;
      if (CountOf(session.ExchangeQ) == 0) result = NQ_NO_DATA;
      else if (session.ExchangeQ->KeyExists(text)) result = NQ_SUCCESS;
      TraceCall("nqExchangeExists " + text + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetExchangeRate(const char* currency, char* rate) {
  return GuardedExportZeroing("nqGetExchangeRate", rate, kRateTextWidth, [&] {
    // Every answer but 0 leaves an empty, zero-filled rate text.
    if (rate != nullptr) SafeZeroMemory(rate, kRateTextWidth);
    return WithLoggedOnSession([&](TClassAPI& session) {
      if (CountOf(session.ExchangeRateQ) == 0) return NQ_NO_DATA;
      const std::string text = CallerText(currency, kNameWidth);
      // The pointer refers to an item of the shared model, so it must not be kept beyond this
      // lambda, where the model lock is held.
      const TExchangeRate* found = session.ExchangeRateQ->ItemByKey(text);
      if (found == nullptr) return NQ_UNKNOWN_CURRENCY;
      // One byte is held back for the terminating null: 20 characters of digits at most, in a
      // buffer of 21.
      const std::string rateText = FloatToTextFitting(found->Rate, kRateTextWidth - 1);
      // The extra byte copies the terminating null, so a 6-character rate writes 7 bytes and a
      // 20-character one fills the buffer exactly.
      std::memcpy(&OutArgument(rate), rateText.c_str(), rateText.size() + 1);
      TraceCall("nqGetExchangeRate " + text + " " + rateText);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCountTraders(int32_t* count) {
  return CountExport(
      "nqCountTraders", count, [](TClassAPI & s) -> auto& { return s.TraderAccountQ; });
}

NQ_EXPORT int32_t NQ_CALL nqGetTrader(int32_t index, TTraderRec* trader) {
  return GuardedExportZeroing("nqGetTrader", trader, sizeof(TTraderRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TTraderRec& record = OutArgument(trader);
      const std::int32_t count = CountOf(session.TraderAccountQ);
      // Tested before the index, so that a caller can tell an account list with nothing in it from
      // a position outside a filled one.
      if (count == 0) return NQ_NO_DATA;
      if (!ValidIndex(index, count)) {
        SafeZeroMemory(&record, sizeof(record));
        return NQ_INVALID_INDEX;
      }
      FillTraderRec(*session.TraderAccountQ->ItemAt(index), record);
      // Both texts come from the filled record, not from the account item, so the trace shows them
      // as the caller received them.
      TraceCall("nqGetTrader " + std::string(record.TraderAccount) + " " + std::string(record.BackOfficeID));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetTraderByName(const char* account, TTraderRec* trader) {
  return GuardedExportZeroing("nqGetTraderByName", trader, sizeof(TTraderRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TTraderRec& record = OutArgument(trader);
      if (CountOf(session.TraderAccountQ) == 0) return NQ_NO_DATA;
      const std::string text = CallerText(account, kAccountWidth);
      const TTraderAccountItem* found = session.TraderAccountQ->ItemByKey(text);
      // Reached only with a filled list, so null means that this account is not in it. The record
      // is zeroed so that the caller cannot take an earlier trader's data for this one.
      if (found == nullptr) {
        SafeZeroMemory(&record, sizeof(record));
        return NQ_TRADER_NOT_FOUND;
      }
      FillTraderRec(*found, record);
      TraceCall("nqGetTraderByName " + text);
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqTraderExists(const char* account) {
  return GuardedExport("nqTraderExists", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      // The account is trimmed before the look-up, so blanks around the name do not change the
      // answer, and the trace shows the trimmed text.
      const std::string text = Trim(CallerText(account, kAccountWidth));
      // Three answers are possible once the session checks pass: NQ_NO_DATA for an empty list,
      // NQ_SUCCESS for a known account, and this one for an unknown account.
      int result = NQ_GENERIC_ERROR;
      if (CountOf(session.TraderAccountQ) == 0) result = NQ_NO_DATA;
      else if (session.TraderAccountQ->KeyExists(text)) result = NQ_SUCCESS;
      TraceCall("nqTraderExists " + text + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCountOrderTypes(int32_t* count) {
  return CountExport(
      "nqCountOrderTypes", count, [](TClassAPI & s) -> auto& { return s.OrderTypeQ; });
}

NQ_EXPORT int32_t NQ_CALL nqGetOrderType(int32_t index, TOrderTypeRec* orderType) {
  return GuardedExportZeroing("nqGetOrderType", orderType, sizeof(TOrderTypeRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TOrderTypeRec& record = OutArgument(orderType);
      // Read once under the lock and used for both tests, so the empty check and the range check
      // agree on the same count.
      const std::int32_t count = CountOf(session.OrderTypeQ);
      if (count == 0) return NQ_NO_DATA;
      if (!ValidIndex(index, count)) {
        SafeZeroMemory(&record, sizeof(record));
        return NQ_INVALID_INDEX;
      }
      FillOrderTypeRec(*session.OrderTypeQ->ItemAt(index), record);
      TraceCall("nqGetOrderType " + std::string(record.Name) + " " + std::string(record.Exchange));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCountCommodities(int32_t* count) {
  return CountExport(
      "nqCountCommodities", count, [](TClassAPI & s) -> auto& { return s.CommodityQ; });
}

NQ_EXPORT int32_t NQ_CALL nqGetCommodity(int32_t index, TCommodityRec* commodity) {
  return GuardedExportZeroing("nqGetCommodity", commodity, sizeof(TCommodityRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TCommodityRec& record = OutArgument(commodity);
      const std::int32_t count = CountOf(session.CommodityQ);
      if (count == 0) return NQ_NO_DATA;
      if (!ValidIndex(index, count)) {
        SafeZeroMemory(&record, sizeof(record));
        return NQ_INVALID_INDEX;
      }
      // The item is copied into the caller's record while the lock is still held; the caller never
      // receives a pointer into the model.
      FillCommodityRec(*session.CommodityQ->ItemAt(index), record);
      TraceCall("nqGetCommodity " + std::to_string(index) + " " + std::string(record.Name));
      return NQ_SUCCESS;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqCommodityExists(const char* exchange, const char* commodity) {
  return GuardedExport("nqCommodityExists", [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      const std::string exchangeText = CallerText(exchange, kNameWidth);
      const std::string commodityText = CallerText(commodity, kNameWidth);
      int result = NQ_GENERIC_ERROR;
      if (CountOf(session.CommodityQ) == 0) result = NQ_NO_DATA;
      else if (session.CommodityQ->Find(exchangeText, commodityText) != nullptr) result = NQ_SUCCESS;
      TraceCall("nqCommodityExists " + commodityText + " " + std::to_string(result));
      return result;
    });
  });
}

NQ_EXPORT int32_t NQ_CALL nqGetCommodityByName(const char* exchange, const char* commodity,
                                               TCommodityRec* record) {
  return GuardedExportZeroing("nqGetCommodityByName", record, sizeof(TCommodityRec), [&] {
    return WithLoggedOnSession([&](TClassAPI& session) {
      TCommodityRec& out = OutArgument(record);
      // Returns before the names are read, and keeps Find from being called through an absent
      // queue.
      if (CountOf(session.CommodityQ) == 0) return NQ_NO_DATA;
      const TCommodity* found =
          session.CommodityQ->Find(CallerText(exchange, kNameWidth), CallerText(commodity, kNameWidth));
      if (found == nullptr) {
        SafeZeroMemory(&out, sizeof(out));
        return NQ_UNKNOWN_COMMODITY;
      }
      FillCommodityRec(*found, out);
      // The point and tick size are traced as the record's texts, cut to the digits that fit,
      // while the name comes from the model item.
      TraceCall("nqGetCommodityByName " + found->Name + " " + std::string(out.OnePoint) + " " +
                std::to_string(out.TicksPerPoint) + " " + std::string(out.TickSize));
      return NQ_SUCCESS;
    });
  });
}

}  // extern "C"
