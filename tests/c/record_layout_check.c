/* Compiled as C against razadur.h alone: every field of every caller and callback record sits at
 * the offset the interface fixes, so a field moved, resized or reordered fails the build. */
#include <stddef.h>

#include "razadur.h"

/* Compares at compile time and emits no code. The # operator turns the arguments into text, so a
   failure names the record, the field and the expected offset. The offset has to be a constant
   expression, and the caller supplies the semicolon. */
#define NQ_OFFSET(type, field, offset) \
  _Static_assert(offsetof(type, field) == (offset), #type "." #field " is at " #offset)

/* Every offset after the first also fixes the room before it: TraderAccount gets 21 bytes because
   OrderType starts at 21. A changed length therefore fails at the next field and at those that
   follow it. */
NQ_OFFSET(TNewOrderRec, TraderAccount, 0);
NQ_OFFSET(TNewOrderRec, OrderType, 21);
NQ_OFFSET(TNewOrderRec, Exchange, 32);
NQ_OFFSET(TNewOrderRec, ContractName, 43);
NQ_OFFSET(TNewOrderRec, ContractDate, 54);
NQ_OFFSET(TNewOrderRec, BuySell, 105);
NQ_OFFSET(TNewOrderRec, Price, 106);
NQ_OFFSET(TNewOrderRec, Price2, 127);
/* Two prices of 21 bytes lead here: 106 + 21 + 21 = 148. Lots then takes four bytes, up to
   LinkedOrder at 152. */
NQ_OFFSET(TNewOrderRec, Lots, 148);
NQ_OFFSET(TNewOrderRec, LinkedOrder, 152);
NQ_OFFSET(TNewOrderRec, OpenOrClose, 163);
NQ_OFFSET(TNewOrderRec, XRef, 164);
/* XRefP has four bytes, as XRef does, so GoodTillDate follows at 172. An eight-byte pointer in
   this place would push it to 176. */
NQ_OFFSET(TNewOrderRec, XRefP, 168);
NQ_OFFSET(TNewOrderRec, GoodTillDate, 172);
NQ_OFFSET(TNewOrderRec, TriggerNow, 181);
NQ_OFFSET(TNewOrderRec, Reference, 182);
NQ_OFFSET(TNewOrderRec, ESARef, 208);
/* The offset is odd, so a field with four-byte alignment could not sit here under natural
   alignment. The records have to be declared without padding for this layout to hold. */
NQ_OFFSET(TNewOrderRec, Priority, 259);
NQ_OFFSET(TNewOrderRec, TriggerDate, 263);
NQ_OFFSET(TNewOrderRec, TriggerTime, 272);
NQ_OFFSET(TNewOrderRec, BatchID, 279);
NQ_OFFSET(TNewOrderRec, BatchType, 290);
NQ_OFFSET(TNewOrderRec, BatchCount, 301);
NQ_OFFSET(TNewOrderRec, BatchStatus, 305);
NQ_OFFSET(TNewOrderRec, ParentID, 316);
NQ_OFFSET(TNewOrderRec, DoneForDay, 327);
/* The largest field of the record runs for 256 bytes, from 328 to 584. */
NQ_OFFSET(TNewOrderRec, BigRefField, 328);
NQ_OFFSET(TNewOrderRec, SenderLocationID, 584);
NQ_OFFSET(TNewOrderRec, Rawprice, 617);
NQ_OFFSET(TNewOrderRec, Rawprice2, 638);
NQ_OFFSET(TNewOrderRec, ExecutionID, 659);
NQ_OFFSET(TNewOrderRec, ClientID, 730);
NQ_OFFSET(TNewOrderRec, APIM, 751);
NQ_OFFSET(TNewOrderRec, APIMUser, 752);
NQ_OFFSET(TNewOrderRec, YDSPAudit, 773);
NQ_OFFSET(TNewOrderRec, ICSNearLegPrice, 784);
NQ_OFFSET(TNewOrderRec, ICSFarLegPrice, 795);
NQ_OFFSET(TNewOrderRec, MinClipSize, 806);
NQ_OFFSET(TNewOrderRec, MaxClipSize, 810);
NQ_OFFSET(TNewOrderRec, Randomise, 814);
/* TicketType has three bytes here, 815 to 818, but one byte in TExchangeRec, where RFQA follows it
   directly. The same name does not mean the same length. */
NQ_OFFSET(TNewOrderRec, TicketType, 815);
NQ_OFFSET(TNewOrderRec, TicketVersion, 818);
NQ_OFFSET(TNewOrderRec, ExchangeField, 822);
NQ_OFFSET(TNewOrderRec, BOFID, 833);
NQ_OFFSET(TNewOrderRec, Badge, 854);
NQ_OFFSET(TNewOrderRec, LocalUserName, 860);
NQ_OFFSET(TNewOrderRec, LocalTraderAccount, 871);
NQ_OFFSET(TNewOrderRec, LocalBOF, 892);
NQ_OFFSET(TNewOrderRec, LocalOrderID, 913);
NQ_OFFSET(TNewOrderRec, LocalEAC, 924);
NQ_OFFSET(TNewOrderRec, RoutingID1, 935);
NQ_OFFSET(TNewOrderRec, RoutingID2, 946);

/* Three pairs of price and volume repeat every 21 + 4 = 25 bytes, at 0, 25 and 50. The stop fields
   start after them at 75. */
NQ_OFFSET(TProtectionRec, Pr1Price, 0);
NQ_OFFSET(TProtectionRec, Pr1Volume, 21);
NQ_OFFSET(TProtectionRec, Pr2Price, 25);
NQ_OFFSET(TProtectionRec, Pr2Volume, 46);
NQ_OFFSET(TProtectionRec, Pr3Price, 50);
NQ_OFFSET(TProtectionRec, Pr3Volume, 71);
NQ_OFFSET(TProtectionRec, StType, 75);
NQ_OFFSET(TProtectionRec, StPrice, 86);
NQ_OFFSET(TProtectionRec, StSteps1, 107);
NQ_OFFSET(TProtectionRec, StSteps2, 128);

/* TOrderDetailRec carries the same four fields in the same order from 1120 on: 1120, 1141, 1162
   and 1163 are these offsets plus 1120. */
NQ_OFFSET(TBasisDetailRec, ISINCode, 0);
NQ_OFFSET(TBasisDetailRec, CashPrice, 21);
NQ_OFFSET(TBasisDetailRec, Methodology, 42);
NQ_OFFSET(TBasisDetailRec, BasisRef, 43);

/* An amendment starts with the price, where a new order starts with the account, so the two
   records cannot stand in for each other. TraderAccount comes here only at 58. */
NQ_OFFSET(TAmendOrderRec, Price, 0);
NQ_OFFSET(TAmendOrderRec, Price2, 21);
NQ_OFFSET(TAmendOrderRec, Lots, 42);
NQ_OFFSET(TAmendOrderRec, LinkedOrder, 46);
NQ_OFFSET(TAmendOrderRec, OpenOrClose, 57);
NQ_OFFSET(TAmendOrderRec, TraderAccount, 58);
NQ_OFFSET(TAmendOrderRec, Reference, 79);
/* From here to ClientID the fields keep the order and lengths they have in TNewOrderRec, 154 bytes
   earlier: 259 - 105 and 730 - 576 are both 154. */
NQ_OFFSET(TAmendOrderRec, Priority, 105);
NQ_OFFSET(TAmendOrderRec, TriggerDate, 109);
NQ_OFFSET(TAmendOrderRec, TriggerTime, 118);
NQ_OFFSET(TAmendOrderRec, BatchID, 125);
NQ_OFFSET(TAmendOrderRec, BatchType, 136);
NQ_OFFSET(TAmendOrderRec, BatchCount, 147);
NQ_OFFSET(TAmendOrderRec, BatchStatus, 151);
NQ_OFFSET(TAmendOrderRec, ParentID, 162);
NQ_OFFSET(TAmendOrderRec, DoneForDay, 173);
NQ_OFFSET(TAmendOrderRec, BigRefField, 174);
NQ_OFFSET(TAmendOrderRec, SenderLocationID, 430);
NQ_OFFSET(TAmendOrderRec, Rawprice, 463);
NQ_OFFSET(TAmendOrderRec, Rawprice2, 484);
NQ_OFFSET(TAmendOrderRec, ExecutionID, 505);
NQ_OFFSET(TAmendOrderRec, ClientID, 576);
/* ESARef follows ClientID here, while a new order has it before Priority. This ends the run of
   equal distances between the two records. */
NQ_OFFSET(TAmendOrderRec, ESARef, 597);
NQ_OFFSET(TAmendOrderRec, YDSPAudit, 648);
NQ_OFFSET(TAmendOrderRec, ICSNearLegPrice, 659);
NQ_OFFSET(TAmendOrderRec, ICSFarLegPrice, 670);
NQ_OFFSET(TAmendOrderRec, MaxClipSize, 681);
/* The local and routing fields form a block with the same inner spacing as in TNewOrderRec, 175
   bytes earlier: 860 - 685 and 946 - 771. */
NQ_OFFSET(TAmendOrderRec, LocalUserName, 685);
NQ_OFFSET(TAmendOrderRec, LocalTraderAccount, 696);
NQ_OFFSET(TAmendOrderRec, LocalBOF, 717);
NQ_OFFSET(TAmendOrderRec, LocalOrderID, 738);
NQ_OFFSET(TAmendOrderRec, LocalEAC, 749);
NQ_OFFSET(TAmendOrderRec, RoutingID1, 760);
NQ_OFFSET(TAmendOrderRec, RoutingID2, 771);

/* Index takes four bytes and the two flags one byte each, so OrderID begins at 6. */
NQ_OFFSET(TOrderDetailRec, Index, 0);
NQ_OFFSET(TOrderDetailRec, Historic, 4);
NQ_OFFSET(TOrderDetailRec, Checked, 5);
NQ_OFFSET(TOrderDetailRec, OrderID, 6);
NQ_OFFSET(TOrderDetailRec, DisplayID, 17);
NQ_OFFSET(TOrderDetailRec, ExchangeID, 28);
NQ_OFFSET(TOrderDetailRec, UserName, 59);
/* From TraderAccount to LinkedOrder the layout repeats that of TNewOrderRec moved up by 70 bytes,
   for example Price at 106 + 70 = 176. Inserting a field into one of the two runs breaks this
   match. */
NQ_OFFSET(TOrderDetailRec, TraderAccount, 70);
NQ_OFFSET(TOrderDetailRec, OrderType, 91);
NQ_OFFSET(TOrderDetailRec, Exchange, 102);
NQ_OFFSET(TOrderDetailRec, ContractName, 113);
NQ_OFFSET(TOrderDetailRec, ContractDate, 124);
NQ_OFFSET(TOrderDetailRec, BuySell, 175);
NQ_OFFSET(TOrderDetailRec, Price, 176);
NQ_OFFSET(TOrderDetailRec, Price2, 197);
NQ_OFFSET(TOrderDetailRec, Lots, 218);
NQ_OFFSET(TOrderDetailRec, LinkedOrder, 222);
NQ_OFFSET(TOrderDetailRec, Filled, 233);
NQ_OFFSET(TOrderDetailRec, NoOfFills, 237);
NQ_OFFSET(TOrderDetailRec, AveragePrice, 241);
NQ_OFFSET(TOrderDetailRec, Status, 262);
NQ_OFFSET(TOrderDetailRec, OpenOrClose, 263);
/* Four pairs of date and time follow, each 9 + 7 = 16 bytes long. They start at 264, 280, 296 and
   312 and end where NonExecReason begins, at 328. */
NQ_OFFSET(TOrderDetailRec, DateClientSent, 264);
NQ_OFFSET(TOrderDetailRec, TimeClientSent, 273);
NQ_OFFSET(TOrderDetailRec, DateHostReceived, 280);
NQ_OFFSET(TOrderDetailRec, TimeHostReceived, 289);
NQ_OFFSET(TOrderDetailRec, DateExchangeReceived, 296);
NQ_OFFSET(TOrderDetailRec, TimeExchangeReceived, 305);
NQ_OFFSET(TOrderDetailRec, DateExchangeAcknowledged, 312);
NQ_OFFSET(TOrderDetailRec, TimeExchangeAcknowledged, 321);
NQ_OFFSET(TOrderDetailRec, NonExecReason, 328);
NQ_OFFSET(TOrderDetailRec, XRef, 389);
NQ_OFFSET(TOrderDetailRec, XRefP, 393);
NQ_OFFSET(TOrderDetailRec, UpdateSequence, 397);
NQ_OFFSET(TOrderDetailRec, GoodTillDate, 401);
NQ_OFFSET(TOrderDetailRec, Reference, 410);
NQ_OFFSET(TOrderDetailRec, Priority, 436);
NQ_OFFSET(TOrderDetailRec, TriggerDate, 440);
NQ_OFFSET(TOrderDetailRec, TriggerTime, 449);
/* SubState sits between the trigger time and the batch fields. In the new and amended order
   BatchID follows TriggerTime directly, so BatchID's distance to those fields grows by four bytes
   here. */
NQ_OFFSET(TOrderDetailRec, SubState, 456);
NQ_OFFSET(TOrderDetailRec, BatchID, 460);
NQ_OFFSET(TOrderDetailRec, BatchType, 471);
NQ_OFFSET(TOrderDetailRec, BatchCount, 482);
NQ_OFFSET(TOrderDetailRec, BatchStatus, 486);
NQ_OFFSET(TOrderDetailRec, ParentID, 497);
NQ_OFFSET(TOrderDetailRec, DoneForDay, 508);
NQ_OFFSET(TOrderDetailRec, BigRefField, 509);
NQ_OFFSET(TOrderDetailRec, TimeOut, 765);
/* QuoteID has 121 bytes, from 769 to 890, and three fields of four bytes come after it before
   SenderLocationID at 902. */
NQ_OFFSET(TOrderDetailRec, QuoteID, 769);
NQ_OFFSET(TOrderDetailRec, LotsPosted, 890);
NQ_OFFSET(TOrderDetailRec, ChildCount, 894);
NQ_OFFSET(TOrderDetailRec, ActualLots, 898);
NQ_OFFSET(TOrderDetailRec, SenderLocationID, 902);
NQ_OFFSET(TOrderDetailRec, Rawprice, 935);
NQ_OFFSET(TOrderDetailRec, Rawprice2, 956);
NQ_OFFSET(TOrderDetailRec, ExecutionID, 977);
NQ_OFFSET(TOrderDetailRec, ClientID, 1048);
NQ_OFFSET(TOrderDetailRec, ESARef, 1069);
NQ_OFFSET(TOrderDetailRec, ISINCode, 1120);
NQ_OFFSET(TOrderDetailRec, CashPrice, 1141);
NQ_OFFSET(TOrderDetailRec, Methodology, 1162);
NQ_OFFSET(TOrderDetailRec, BasisRef, 1163);
NQ_OFFSET(TOrderDetailRec, EntryDate, 1184);
NQ_OFFSET(TOrderDetailRec, EntryTime, 1193);
NQ_OFFSET(TOrderDetailRec, APIM, 1200);
NQ_OFFSET(TOrderDetailRec, APIMUser, 1201);
NQ_OFFSET(TOrderDetailRec, ICSNearLegPrice, 1222);
NQ_OFFSET(TOrderDetailRec, ICSFarLegPrice, 1233);
NQ_OFFSET(TOrderDetailRec, CreationDate, 1244);
NQ_OFFSET(TOrderDetailRec, OrderHistorySeq, 1253);
NQ_OFFSET(TOrderDetailRec, MinClipSize, 1257);
NQ_OFFSET(TOrderDetailRec, MaxClipSize, 1261);
NQ_OFFSET(TOrderDetailRec, Randomise, 1265);
NQ_OFFSET(TOrderDetailRec, ProfitLevel, 1266);
NQ_OFFSET(TOrderDetailRec, OFSeqNumber, 1267);
NQ_OFFSET(TOrderDetailRec, ExchangeField, 1271);
NQ_OFFSET(TOrderDetailRec, BOFID, 1282);
NQ_OFFSET(TOrderDetailRec, Badge, 1303);
NQ_OFFSET(TOrderDetailRec, ItemStatus, 1309);
/* The same closing block as in TNewOrderRec, 453 bytes further on: 860 + 453 = 1313 and 946 + 453
   = 1399. */
NQ_OFFSET(TOrderDetailRec, LocalUserName, 1313);
NQ_OFFSET(TOrderDetailRec, LocalTraderAccount, 1324);
NQ_OFFSET(TOrderDetailRec, LocalBOF, 1345);
NQ_OFFSET(TOrderDetailRec, LocalOrderID, 1366);
NQ_OFFSET(TOrderDetailRec, LocalEAC, 1377);
NQ_OFFSET(TOrderDetailRec, RoutingID1, 1388);
NQ_OFFSET(TOrderDetailRec, RoutingID2, 1399);

/* One byte lies ahead of LegContract, so the offsets in this record are one higher than the plain
   sum of the lengths: 1 + 51 = 52. */
NQ_OFFSET(TStrategyLegRec, LegContract, 1);
NQ_OFFSET(TStrategyLegRec, LegText, 52);
NQ_OFFSET(TStrategyLegRec, Ratio, 63);
NQ_OFFSET(TStrategyLegRec, LegCommodity, 67);

NQ_OFFSET(TExchangeRec, Name, 0);
NQ_OFFSET(TExchangeRec, QueryEnabled, 11);
NQ_OFFSET(TExchangeRec, AmendEnabled, 12);
/* Among the one-byte flags, StrategyCreator and Decimals take four bytes each, which is why the
   numbering jumps from 13 to 17 and from 18 to 22. */
NQ_OFFSET(TExchangeRec, StrategyCreator, 13);
NQ_OFFSET(TExchangeRec, CustomDecimal, 17);
NQ_OFFSET(TExchangeRec, Decimals, 18);
NQ_OFFSET(TExchangeRec, TicketType, 22);
NQ_OFFSET(TExchangeRec, RFQA, 23);
NQ_OFFSET(TExchangeRec, RFQT, 24);
NQ_OFFSET(TExchangeRec, EnableBlock, 25);
NQ_OFFSET(TExchangeRec, EnableBasis, 26);
NQ_OFFSET(TExchangeRec, EnableAA, 27);
NQ_OFFSET(TExchangeRec, EnableCross, 28);
NQ_OFFSET(TExchangeRec, Status, 29);

/* Here the name and date come before the exchange. The order and fill records put the exchange
   first, so the three cannot be copied as one block between them. */
NQ_OFFSET(TContractRec, ContractName, 0);
NQ_OFFSET(TContractRec, ContractDate, 11);
NQ_OFFSET(TContractRec, Exchange, 62);
NQ_OFFSET(TContractRec, ExpiryDate, 73);
NQ_OFFSET(TContractRec, LastTradeDate, 82);
NQ_OFFSET(TContractRec, NumberOfLegs, 91);
NQ_OFFSET(TContractRec, TicksPerPoint, 95);
NQ_OFFSET(TContractRec, TickSize, 99);
NQ_OFFSET(TContractRec, Tradable, 110);
NQ_OFFSET(TContractRec, Status, 111);
NQ_OFFSET(TContractRec, MarginRequired, 115);
NQ_OFFSET(TContractRec, ESATemplate, 136);
NQ_OFFSET(TContractRec, MarketRef, 137);
NQ_OFFSET(TContractRec, lnExchange, 154);
NQ_OFFSET(TContractRec, lnCommodity, 165);
NQ_OFFSET(TContractRec, lnContractDate, 176);
/* The legs start once the last named field has had its 51 bytes: 176 + 51 = 227.
   TExtendedContractRec has its legs at the same offset, so both records have a head of equal
   length. */
NQ_OFFSET(TContractRec, Legs, 227);

/* Price and volume take 25 bytes, and the remaining fields follow one byte apart. */
NQ_OFFSET(TPriceDetailRec, Price, 0);
NQ_OFFSET(TPriceDetailRec, Volume, 21);
NQ_OFFSET(TPriceDetailRec, AgeCounter, 25);
NQ_OFFSET(TPriceDetailRec, Direction, 26);
NQ_OFFSET(TPriceDetailRec, Hour, 27);
NQ_OFFSET(TPriceDetailRec, Minute, 28);
NQ_OFFSET(TPriceDetailRec, Second, 29);

NQ_OFFSET(TFillRec, Index, 0);
/* FillID has 71 bytes, the same room as ExchangeFillID from 281 to 352 and ExecutionID from 373 to
   444. */
NQ_OFFSET(TFillRec, FillID, 4);
NQ_OFFSET(TFillRec, Exchange, 75);
NQ_OFFSET(TFillRec, ContractName, 86);
NQ_OFFSET(TFillRec, ContractDate, 97);
NQ_OFFSET(TFillRec, BuySell, 148);
NQ_OFFSET(TFillRec, Lots, 149);
NQ_OFFSET(TFillRec, Price, 153);
NQ_OFFSET(TFillRec, OrderID, 174);
NQ_OFFSET(TFillRec, DateFilled, 185);
NQ_OFFSET(TFillRec, TimeFilled, 194);
NQ_OFFSET(TFillRec, DateHostRecd, 201);
NQ_OFFSET(TFillRec, TimeHostRecd, 210);
NQ_OFFSET(TFillRec, ExchOrderID, 217);
NQ_OFFSET(TFillRec, FillType, 248);
NQ_OFFSET(TFillRec, TraderAccount, 249);
NQ_OFFSET(TFillRec, UserName, 270);
NQ_OFFSET(TFillRec, ExchangeFillID, 281);
NQ_OFFSET(TFillRec, ExchangeRawPrice, 352);
NQ_OFFSET(TFillRec, ExecutionID, 373);
NQ_OFFSET(TFillRec, ItemStatus, 444);
NQ_OFFSET(TFillRec, FillSubType, 448);
NQ_OFFSET(TFillRec, CounterParty, 452);

NQ_OFFSET(TPositionRec, Profit, 0);
NQ_OFFSET(TPositionRec, Buys, 21);
NQ_OFFSET(TPositionRec, Sells, 25);

NQ_OFFSET(TUserMessageRec, MsgID, 0);
/* The text has 501 bytes, from 11 to 512, with the one-byte type directly behind it. */
NQ_OFFSET(TUserMessageRec, MsgText, 11);
NQ_OFFSET(TUserMessageRec, MsgType, 512);
NQ_OFFSET(TUserMessageRec, Status, 513);

/* The first five fields stand at the same offsets as in TCustRequestRec, and the two records part
   after BuySell. */
NQ_OFFSET(TAggOrderRec, TraderAccount, 0);
NQ_OFFSET(TAggOrderRec, Exchange, 21);
NQ_OFFSET(TAggOrderRec, ContractName, 32);
NQ_OFFSET(TAggOrderRec, ContractDate, 43);
NQ_OFFSET(TAggOrderRec, BuySell, 94);
NQ_OFFSET(TAggOrderRec, Price, 95);
NQ_OFFSET(TAggOrderRec, Reference, 116);
NQ_OFFSET(TAggOrderRec, DoneForDay, 142);
NQ_OFFSET(TAggOrderRec, XRef, 143);

NQ_OFFSET(TCustRequestRec, TraderAccount, 0);
NQ_OFFSET(TCustRequestRec, Exchange, 21);
NQ_OFFSET(TCustRequestRec, ContractName, 32);
NQ_OFFSET(TCustRequestRec, ContractDate, 43);
NQ_OFFSET(TCustRequestRec, BuySell, 94);
/* BuySell has five bytes ahead of this field, not the single byte it has in TAggOrderRec, where
   Price follows at 95. */
NQ_OFFSET(TCustRequestRec, OrderType, 99);
NQ_OFFSET(TCustRequestRec, Price, 110);
/* 42 bytes lie between the start of Price and this field, twice the 21 bytes that prices get in
   the order records. */
NQ_OFFSET(TCustRequestRec, AggregateID, 152);
NQ_OFFSET(TCustRequestRec, Lots, 163);
NQ_OFFSET(TCustRequestRec, ActualLots, 167);
NQ_OFFSET(TCustRequestRec, AvgPrice, 171);
NQ_OFFSET(TCustRequestRec, Reference, 192);
NQ_OFFSET(TCustRequestRec, XRef, 218);

/* Name, password and new password have 256 bytes each, so the flags begin at 3 * 256 = 768. */
NQ_OFFSET(TLogonRec, UserName, 0);
NQ_OFFSET(TLogonRec, Password, 256);
NQ_OFFSET(TLogonRec, NewPassword, 512);
NQ_OFFSET(TLogonRec, FullDownload, 768);
NQ_OFFSET(TLogonRec, ClientReport, 769);

NQ_OFFSET(TLogonStatusRec, Status, 0);
NQ_OFFSET(TLogonStatusRec, StatusText, 1);
NQ_OFFSET(TLogonStatusRec, TraderAccount, 62);
NQ_OFFSET(TLogonStatusRec, TraderAccountFlag, 83);
/* The byte called Unused still holds its place: removing it would move the three fields after it
   down by one. */
NQ_OFFSET(TLogonStatusRec, Unused, 84);
NQ_OFFSET(TLogonStatusRec, PostTradeAmendEnabled, 85);
NQ_OFFSET(TLogonStatusRec, UserName, 86);
NQ_OFFSET(TLogonStatusRec, VLOK, 342);

NQ_OFFSET(TTraderRec, TraderAccount, 0);
NQ_OFFSET(TTraderRec, BackOfficeID, 21);
NQ_OFFSET(TTraderRec, Tradable, 42);
NQ_OFFSET(TTraderRec, LossLimit, 43);

/* nqOrderTypeCallbackRecord repeats these offsets from 11 to 33, so a change to one layout has to
   be made in the other as well. */
NQ_OFFSET(TOrderTypeRec, Name, 0);
NQ_OFFSET(TOrderTypeRec, Exchange, 11);
NQ_OFFSET(TOrderTypeRec, OrderTypeID, 22);
NQ_OFFSET(TOrderTypeRec, PricesRequired, 26);
NQ_OFFSET(TOrderTypeRec, VolumesRequired, 27);
NQ_OFFSET(TOrderTypeRec, DatesRequired, 28);
NQ_OFFSET(TOrderTypeRec, AutoCreated, 29);
NQ_OFFSET(TOrderTypeRec, TimeTriggered, 30);
NQ_OFFSET(TOrderTypeRec, RealSynthetic, 31);
NQ_OFFSET(TOrderTypeRec, GTCFlag, 32);
NQ_OFFSET(TOrderTypeRec, TicketType, 33);

NQ_OFFSET(TCommodityRec, Exchange, 0);
NQ_OFFSET(TCommodityRec, Name, 11);
NQ_OFFSET(TCommodityRec, Currency, 22);
NQ_OFFSET(TCommodityRec, Group, 33);
NQ_OFFSET(TCommodityRec, OnePoint, 44);
NQ_OFFSET(TCommodityRec, TicksPerPoint, 55);
NQ_OFFSET(TCommodityRec, TickSize, 59);
NQ_OFFSET(TCommodityRec, Status, 70);

NQ_OFFSET(TExtendedContractRec, Legs, 227);

NQ_OFFSET(TContractLegRec, Field2, 11);
NQ_OFFSET(TContractLegRec, Field3, 22);
NQ_OFFSET(TContractLegRec, Field4, 33);
NQ_OFFSET(TContractLegRec, Field5, 44);

NQ_OFFSET(TAtBestRec, Code, 0);
NQ_OFFSET(TAtBestRec, Volume, 4);
NQ_OFFSET(TAtBestRec, Kind, 8);

/* Two prices of 21 bytes come first, so LastBuyer is at 42 and LastSeller four bytes later. */
NQ_OFFSET(TAtBestPricesRec, Bid, 0);
NQ_OFFSET(TAtBestPricesRec, Offer, 21);
NQ_OFFSET(TAtBestPricesRec, LastBuyer, 42);
NQ_OFFSET(TAtBestPricesRec, LastSeller, 46);

/* Price and volume lie as in TPriceDetailRec, but at 25 a four-byte code follows in place of the
   one-byte age counter. */
NQ_OFFSET(TSubscriberDepthRec, Price, 0);
NQ_OFFSET(TSubscriberDepthRec, Volume, 21);
NQ_OFFSET(TSubscriberDepthRec, Code, 25);
NQ_OFFSET(TSubscriberDepthRec, Kind, 29);

NQ_OFFSET(TPriceRec, Prices, 0);
/* Prices fills the first 2400 bytes. A change to the size or number of its entries shows up here
   first. */
NQ_OFFSET(TPriceRec, MarketStatus, 2400);
NQ_OFFSET(TPriceRec, ChangeMask, 2404);
NQ_OFFSET(TPriceRec, PriceStatus, 2408);

NQ_OFFSET(TLegPricesRec, Legs, 0);

NQ_OFFSET(nqLinkStateCallbackRecord, PreviousState, 0);
NQ_OFFSET(nqLinkStateCallbackRecord, NewState, 1);

NQ_OFFSET(nqOrderCallbackRecord, OrderID, 0);
NQ_OFFSET(nqOrderCallbackRecord, OldOrderID, 11);
NQ_OFFSET(nqOrderCallbackRecord, Status, 22);
/* Two order numbers of 11 bytes and a one-byte status put this field at the odd offset 23. */
NQ_OFFSET(nqOrderCallbackRecord, OFSeqNumber, 23);

NQ_OFFSET(nqFillCallbackRecord, FillID, 11);

NQ_OFFSET(nqContractCallbackRecord, Commodity, 11);
NQ_OFFSET(nqContractCallbackRecord, ContractDate, 22);

/* The 73 bytes in front equal the exchange, commodity and contract date together, 11 + 11 + 51, as
   nqStrategyCallbackRecord lays them out from 11 to 84. The ticker, settlement and generic price
   records also start their own data at 73. */
NQ_OFFSET(nqStatusCallbackRecord, Status, 73);

/* The first field has 37 bytes, then three fields of four bytes lead to 49. Field6 is the long
   one, with 256 bytes from 70 to 326. */
NQ_OFFSET(nqConnectivityCallbackRecord, Field2, 37);
NQ_OFFSET(nqConnectivityCallbackRecord, Field3, 41);
NQ_OFFSET(nqConnectivityCallbackRecord, Field4, 45);
NQ_OFFSET(nqConnectivityCallbackRecord, Field5, 49);
NQ_OFFSET(nqConnectivityCallbackRecord, Field6, 70);
NQ_OFFSET(nqConnectivityCallbackRecord, Field7, 326);
NQ_OFFSET(nqConnectivityCallbackRecord, Field8, 347);
NQ_OFFSET(nqConnectivityCallbackRecord, Field9, 368);
NQ_OFFSET(nqConnectivityCallbackRecord, Field10, 383);

NQ_OFFSET(nqOrderFailureCallbackRecord, Reserved, 11);

/* Bid, offer and last repeat as price and volume every 25 bytes, at 73, 98 and 123. The three
   change flags follow as single bytes from 148. */
NQ_OFFSET(nqTickerCallbackRecord, BidPrice, 73);
NQ_OFFSET(nqTickerCallbackRecord, BidVolume, 94);
NQ_OFFSET(nqTickerCallbackRecord, OfferPrice, 98);
NQ_OFFSET(nqTickerCallbackRecord, OfferVolume, 119);
NQ_OFFSET(nqTickerCallbackRecord, LastPrice, 123);
NQ_OFFSET(nqTickerCallbackRecord, LastVolume, 144);
NQ_OFFSET(nqTickerCallbackRecord, BidChanged, 148);
NQ_OFFSET(nqTickerCallbackRecord, OfferChanged, 149);
NQ_OFFSET(nqTickerCallbackRecord, LastChanged, 150);

NQ_OFFSET(nqSettlementCallbackRecord, PriceType, 73);
NQ_OFFSET(nqSettlementCallbackRecord, Price, 77);
/* DateHead has seven bytes, up to Time at 105, where the date fields of the order records have
   nine. */
NQ_OFFSET(nqSettlementCallbackRecord, DateHead, 98);
NQ_OFFSET(nqSettlementCallbackRecord, Time, 105);

/* Eleven bytes precede the exchange, so the contract fields stand 11 bytes further on than in a
   record that begins with them. */
NQ_OFFSET(nqStrategyCallbackRecord, Exchange, 11);
NQ_OFFSET(nqStrategyCallbackRecord, Commodity, 22);
NQ_OFFSET(nqStrategyCallbackRecord, ContractDate, 33);
NQ_OFFSET(nqStrategyCallbackRecord, Result, 84);

NQ_OFFSET(nqGenericPriceCallbackRecord, PriceType, 73);
NQ_OFFSET(nqGenericPriceCallbackRecord, Qualifier, 77);

NQ_OFFSET(nqOrderTypeCallbackRecord, ExchangeName, 11);
NQ_OFFSET(nqOrderTypeCallbackRecord, OrderTypeID, 22);
NQ_OFFSET(nqOrderTypeCallbackRecord, PricesRequired, 26);
NQ_OFFSET(nqOrderTypeCallbackRecord, VolumesRequired, 27);
NQ_OFFSET(nqOrderTypeCallbackRecord, DatesRequired, 28);
NQ_OFFSET(nqOrderTypeCallbackRecord, AutoCreated, 29);
NQ_OFFSET(nqOrderTypeCallbackRecord, TimeTriggered, 30);
NQ_OFFSET(nqOrderTypeCallbackRecord, RealSynthetic, 31);
NQ_OFFSET(nqOrderTypeCallbackRecord, GTCFlag, 32);
NQ_OFFSET(nqOrderTypeCallbackRecord, TicketType, 33);

/* The offsets 21, 42 and 43 match those of TTraderRec, so both trader layouts have to change
   together. */
NQ_OFFSET(nqTraderCallbackRecord, BackOfficeID, 21);
NQ_OFFSET(nqTraderCallbackRecord, Tradable, 42);
NQ_OFFSET(nqTraderCallbackRecord, LossLimit, 43);

NQ_OFFSET(nqCommodityCallbackRecord, Commodity, 11);
