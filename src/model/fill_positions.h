// Fills into positions: what a received fill changes, the rebuild after a load, and the move
// of an order's fills to another account.
#pragma once

#include <string_view>

namespace razadur {

class PositionContext;
class TContractItem;
class TFill;

// A fill that has just entered the fill queue: its contract joins its account's fill
// contracts, it is applied to the contract's positions (unless it is a retained fill), and an
// external or start-of-day fill is netted into the account's margin orders. A fill without
// contract or known account changes only what it can.
void ApplyReceivedFill(PositionContext& context, const TFill& fill);

// After the fill queue has been loaded: every position record of the fills' contracts is
// reset and the fills are applied in one pass, in time order, by the rule of
// ApplyReceivedFill (one start-of-day fill per account and contract); a start-of-day fill
// gives its record the reported start-of-day position the file does not keep.
void ApplyLoadedFills(PositionContext& context);

// An order moved from one account to another: under the fill queue's lock its fills take
// the new account's name, and the positions of both accounts are rebuilt in every contract
// the fills are on, and in `contract` (the order's contract) when given.
void MoveOrderFills(PositionContext& context, std::string_view orderID, std::string_view fromAccount,
                    std::string_view toAccount, TContractItem* contract);

}  // namespace razadur
