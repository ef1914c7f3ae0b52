// Wholesale order exports: crossing, block, basis and against-actual trades. Each reads its
// records and hands the pair to the session's wholesale entry.
#include <algorithm>
#include <cstring>

#include "api/export_guard.h"
#include "api/order_entry_records.h"
#include "api/reference_export_support.h"
#include "api/wholesale_records.h"
#include "base/caller_text.h"
#include "razadur.h"
#include "session/session.h"
#include "session/wholesale_entry.h"

using namespace razadur;

namespace {

constexpr std::size_t kAUsWidth = 11;
// Each order ID takes 11 bytes of the caller's buffer: ten characters and the closing NUL.
constexpr std::size_t kOrderIDWidth = 11;

// Needs kOrderIDWidth writable bytes at `field`. A 12-character ID is cut to its first ten, with
// the NUL at index 10; after a shorter ID the bytes behind the NUL stay as they were.
void WriteOrderID(char* field, const std::string& id) {
  const std::size_t length = std::min(id.size(), kOrderIDWidth - 1);
  std::memcpy(field, id.data(), length);
  field[length] = '\0';
}

// `fill` adds the kind's own values to the request.
template <class Fill>
int AddWholesale(WholesaleKind kind, const TNewOrderRec* primary, const TNewOrderRec* secondary, char* orderIDs,
                 Fill&& fill) {
  // The common path of the four exports. `fill` runs inside the guard, after the status check and
  // after both orders have been read, so a failure while it reads its own records is handled like
  // one in the orders.
  return GuardedExport(WholesaleRoutine(kind), [&] {
    if (const int status = CheckAPIStatus(); status != NQ_SUCCESS) return status;
    WholesaleRequest request;
    request.kind = kind;
    request.primary = ReadNewOrderRecord(OutArgument(primary));
    request.secondary = ReadNewOrderRecord(OutArgument(secondary));
    fill(request);
    const WholesaleResult result = AddWholesaleOrderInternal(*Session(), request);
    // The ID buffer is optional and is written only on success; after a failure it keeps its
    // contents. The primary ID starts at byte 0 and the secondary at byte 11, so the caller must
    // provide 22 bytes.
    if (result.code == NQ_SUCCESS && orderIDs != nullptr) {
      WriteOrderID(orderIDs, result.primaryID);
      WriteOrderID(orderIDs + kOrderIDWidth, result.secondaryID);
    }
    return result.code;
  });
}

}  // namespace

extern "C" {

// Leg prices may be left out: a null `legPrices` gives empty texts. `fak` is handed on as the
// caller's character, unchecked here.
NQ_EXPORT int32_t NQ_CALL nqAddCrossingOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                             const TLegPricesRec* legPrices, char* orderIDs, char fak) {
  return AddWholesale(WholesaleKind::Crossing, primary, secondary, orderIDs, [&](WholesaleRequest& request) {
    request.legPrices = ReadLegPricesRecord(legPrices);
    request.fak = fak;
  });
}

NQ_EXPORT int32_t NQ_CALL nqAddBlockOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                          const TLegPricesRec* legPrices, char* orderIDs) {
  return AddWholesale(WholesaleKind::Block, primary, secondary, orderIDs, [&](WholesaleRequest& request) {
    request.legPrices = ReadLegPricesRecord(legPrices);
  });
}

// The basis record is read through OutArgument, so it is required, unlike the leg prices of the
// crossing and block orders.
NQ_EXPORT int32_t NQ_CALL nqAddBasisOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                          const TBasisDetailRec* basis, char* orderIDs) {
  return AddWholesale(WholesaleKind::Basis, primary, secondary, orderIDs, [&](WholesaleRequest& request) {
    request.basis = ReadBasisDetailRecord(OutArgument(basis));
  });
}

// Takes its two extra values as plain texts instead of a record, each read up to kAUsWidth
// characters.
NQ_EXPORT int32_t NQ_CALL nqAddAAOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary, const char* aus1,
                                       const char* aus2, char* orderIDs) {
  return AddWholesale(WholesaleKind::AgainstActual, primary, secondary, orderIDs, [&](WholesaleRequest& request) {
    request.aus1 = CallerText(aus1, kAUsWidth);
    request.aus2 = CallerText(aus2, kAUsWidth);
  });
}

}  // extern "C"
