# Fails unless every dynamic symbol the library defines is an nq* export and every export of
# the interface is there.
execute_process(COMMAND nm -D --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(nq_count 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  string(REGEX MATCH "[^ ]+$" name "${line}")
  string(REGEX MATCH " ([A-Za-z]) " kind "${line}")
  if(name MATCHES "^nq")
    math(EXPR nq_count "${nq_count} + 1")
  elseif(NOT name MATCHES "^(_init|_fini|_edata|_end|__bss_start|RAZADUR_[0-9.]+)$" AND NOT kind MATCHES " [AUw] ")
    message(FATAL_ERROR "symbol of ours exported: ${line}")
  endif()
endforeach()
if(nq_count EQUAL 0)
  message(FATAL_ERROR "no nq exports found")
endif()
# Every export of the interface, by its exact name.
set(expected_exports
  nqAcknowledgeUsrMsg nqAddAAOrder nqAddAggregateOrder nqAddBasisOrder nqAddBatchOrder
  nqAddBlockOrder nqAddCrossingOrder nqAddCustRequest nqAddOrder nqAddOrderEx nqAddProtectionOrder
  nqAmendOrder nqAmendOrderEx nqBlankPrices nqBramblewixEnabled nqBuyingPowerRemaining
  nqBuyingPowerUsed nqCancelAll nqCancelAllEx nqCancelBuys nqCancelBuysEx nqCancelOrder
  nqCancelOrderEx nqCancelOrders nqCancelSells nqCancelSellsEx nqCommodityExists nqContractExists
  nqCountCommodities nqCountContractAtBest nqCountContractSubscriberDepth nqCountContracts
  nqCountExchanges nqCountFills nqCountOrderHistory nqCountOrderTypes nqCountOrders
  nqCountReportTypes nqCountTraders nqCountUsrMsgs nqCreateStrategy nqDOMEnabled nqDisable
  nqDisconnect nqDoneForDay nqDumpLastError nqEnable nqEnabledFunctionality nqExchangeExists
  nqGetAPIBuildVersion nqGetAveragePrice nqGetCommodity nqGetCommodityByName nqGetContract
  nqGetContractAtBest nqGetContractAtBestPrices nqGetContractByExternalID nqGetContractByName
  nqGetContractPosition nqGetContractSubscriberDepth nqGetErrorMessage nqGetExchange
  nqGetExchangeByName nqGetExchangeRate nqGetExtendedContract nqGetExtendedContractByName nqGetFill
  nqGetFillByID nqGetGenericPrice nqGetLogonStatus nqGetOpenPosition nqGetOptionPremium nqGetOrder
  nqGetOrderByID nqGetOrderHistory nqGetOrderIndex nqGetOrderType nqGetPrice nqGetPriceForContract
  nqGetReport nqGetReportSize nqGetReportType nqGetTotalPosition nqGetTrader nqGetTraderByName
  nqGetUsrMsg nqGetUsrMsgByID nqInitialise nqLockUpdates nqLogOff nqLogOn nqLogString
  nqMarginForTrade nqNextOrderSequence nqNotifyAllMessages nqOMIEnabled nqOpenPositionExposure
  nqOrderChecked nqPLBurnRate nqPostTradeAmendEnabled nqPriceSnapshot nqPriceStep nqPurge
  nqQueryOrderStatus nqReParent nqReady nqRegisterAmendFailureCallback nqRegisterAtBestCallback
  nqRegisterBlankPriceCallback nqRegisterCallback nqRegisterCommodityCallback
  nqRegisterConStatusCallback nqRegisterContractCallback nqRegisterDOMCallback
  nqRegisterExchangeCallback nqRegisterExchangeRateCallback nqRegisterFillCallback
  nqRegisterGenericPriceCallback nqRegisterLinkStateCallback nqRegisterMsgCallback
  nqRegisterOrderBookReset nqRegisterOrderCallback nqRegisterOrderCancelFailureCallback
  nqRegisterOrderQueuedFailureCallback nqRegisterOrderSentFailureCallback
  nqRegisterOrderTypeUpdateCallback nqRegisterPriceCallback nqRegisterSettlementCallback
  nqRegisterStatusCallback nqRegisterStrategyCreateFailure nqRegisterStrategyCreateSuccess
  nqRegisterSubscriberDepthCallback nqRegisterTickerCallback nqRegisterTraderAddedCallback
  nqReportTypeExists nqSetClientPath nqSetEncryptionCode nqSetHandShakePeriod nqSetHostAddress
  nqSetHostHandShake nqSetHostReconnect nqSetInternetUser nqSetMDSToken nqSetMemoryWarning
  nqSetOrderCancelFailureDelay nqSetOrderQueuedFailureDelay nqSetOrderSentFailureDelay nqSetPDDSSL
  nqSetPDDSSLCertificateName nqSetPDDSSLClientAuthName nqSetPriceAddress nqSetPriceAgeCounter
  nqSetPriceHandShake nqSetPriceReconnect nqSetSSL nqSetSSLCertificateName nqSetSSLClientAuthName
  nqSetSuperQTV nqSetUserIDFilter nqSubscribeBroadcast nqSubscribePrice nqSubscribeToMarket
  nqSuperQTVEnabled nqTraderExists nqUnlockUpdates nqUnsubscribeBroadcast nqUnsubscribePrice
  nqUnsubscribeToMarket nqgetConsolidatedPosition
)
set(missing "")
foreach(name IN LISTS expected_exports)
  if(NOT symbols MATCHES " T ${name}\n")
    list(APPEND missing ${name})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "exports missing: ${missing}")
endif()
message(STATUS "${nq_count} nq exports, nothing else")
