// Caller records of the reference data, filled from the items of the model.
#pragma once

#include "razadur.h"

namespace razadur {

class TExchange;
class TTraderAccountItem;
class TOrderTypeItem;
class TCommodity;
class TContractItem;
struct TAtBest;
struct TSubscriberDepth;

void FillExchangeRec(const TExchange& exchange, TExchangeRec& record);
void FillTraderRec(const TTraderAccountItem& account, TTraderRec& record);
void FillOrderTypeRec(const TOrderTypeItem& orderType, TOrderTypeRec& record);
void FillCommodityRec(const TCommodity& commodity, TCommodityRec& record);
// Legs past the record's room are left out; NumberOfLegs still counts them all.
void FillContractRec(const TContractItem& contract, TContractRec& record);
void FillContractRec(const TContractItem& contract, TExtendedContractRec& record);
void FillAtBestRec(const TAtBest& entry, TAtBestRec& record);
void FillAtBestPricesRec(const TContractItem& contract, TAtBestPricesRec& record);
void FillSubscriberDepthRec(const TSubscriberDepth& entry, TSubscriberDepthRec& record);

}  // namespace razadur
