/*
 * razadur.h - the C interface of the RAZADUR trading library (libRAZADUR.so).
 *
 * A trading front-end or an automated trading program loads the library and drives it through
 * the nq* functions declared here. The library connects to a trading host and a price feed,
 * logs a user on, downloads reference data, subscribes to prices, enters and follows orders and
 * fills, and announces what arrives through callback procedures that it calls on a thread of
 * its own.
 *
 * Conventions
 * - Every function returns an NQ_* result code (0 for success) unless it says otherwise.
 *   nqGetErrorMessage gives the text of any code.
 * - Most functions first check that nqInitialise has run (NQ_NOT_INITIALISED) and that the user
 *   is logged on (NQ_NOT_LOGGED_ON).
 * - Texts passed in are read up to the first NUL or the field's width. Texts written into
 *   caller records are NUL-terminated and cut to the field's width less one.
 * - Flags passed in are 'Y' for true and anything else for false; flags returned are 'Y'/'N'.
 * - Records are packed; integers are 32-bit signed little-endian.
 * - Callbacks run on the library's callback thread, one at a time. A callback may call any
 *   function of the library, including nqLogOff and nqInitialise.
 * - Do not call nqInitialise or nqLogOff concurrently with other functions.
 */
#ifndef RAZADUR_H
#define RAZADUR_H

#include <stdint.h>

#if defined(__i386__)
#define NQ_CALL __attribute__((stdcall))
#else
#define NQ_CALL
#endif

#if defined(RAZADUR_BUILDING)
#define NQ_EXPORT __attribute__((visibility("default")))
#else
#define NQ_EXPORT
#endif

#if defined(__cplusplus)
#define NQ_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define NQ_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------- */
/* Result codes                                                                              */
/* ---------------------------------------------------------------------------------------- */

#define NQ_SUCCESS 0
#define NQ_NOT_INITIALISED 1
#define NQ_CALLBACKS_NOT_SET 2
#define NQ_UNKNOWN_CALLBACK 3
#define NQ_NOT_LOGGED_ON 4
#define NQ_OLD_PASSWORD_INCORRECT 5
#define NQ_PASSWORD_BLANK 6
#define NQ_NOT_ENABLED 7
#define NQ_INVALID_INDEX 8
#define NQ_TRADER_NOT_FOUND 9
#define NQ_NO_DATA 10
#define NQ_GENERIC_ERROR 11
#define NQ_UNUSED_12 12
#define NQ_VERSION_MISMATCH 13
#define NQ_BAD_MESSAGE_TYPE 14
#define NQ_MESSAGE_ID_NOT_FOUND 15
#define NQ_NO_ROOM_FOR_REPORT 16
#define NQ_NEW_PASSWORD_NOT_TEXT 17
#define NQ_NOT_CONNECTED 18
#define NQ_UNKNOWN_CURRENCY 19
#define NQ_NO_MATCHING_REPORT 20
#define NQ_UNKNOWN_ORDER_TYPE 21
#define NQ_UNKNOWN_CONTRACT 22
#define NQ_UNKNOWN_COMMODITY 23
#define NQ_PRICE_REQUIRED 24
#define NQ_INVALID_ORDER_ID 25
#define NQ_INVALID_ORDER_STATE 26
#define NQ_INVALID_PRICE 27
#define NQ_PRICE_NOT_REQUIRED 28
#define NQ_INVALID_LOTS 29
#define NQ_AMEND_NOT_ENABLED 30
#define NQ_ORPI_NOT_ENABLED 31
#define NQ_UNKNOWN_EXCHANGE 32
#define NQ_NO_VALID_FILL 33
#define NQ_VIEW_ONLY_ACCOUNT 34
#define NQ_TRANSACTION_SERVER_DOWN 35
#define NQ_MARKET_DATA_SERVER_DOWN 36
#define NQ_NEW_PASSWORD_NOT_ALPHANUMERIC 37
#define NQ_NO_UNDERLYING_CONTRACT 38
#define NQ_ORDER_TYPE_NOT_ALLOWED 39
#define NQ_DATABASE_DOWN 40
#define NQ_CROSSING_MARKETS_DIFFER 41
#define NQ_CROSSING_TYPES_DIFFER 42
#define NQ_DUPLICATE_ORDER_MESSAGE 43
#define NQ_INVALID_TICK_SIZE 44
#define NQ_INVALID_PARENT_ORDER 45
#define NQ_DONE_FOR_DAY_NOT_ALLOWED 46
#define NQ_ORDER_HELD_IN_QUEUE 47
#define NQ_CONTRACT_ACCESS_DENIED 48
#define NQ_DECOMPRESSION_FAILED 49
#define NQ_MARKET_FROZEN 50
#define NQ_EXCHANGE_CLOSED 51
#define NQ_UNEXPECTED_ERROR 99

/* The constant text of a result code; "Undefined Error Number" for a code not listed above
   (negative codes included). Needs no session and never fails. */
NQ_EXPORT const char* NQ_CALL nqGetErrorMessage(int32_t code);

/* Writes the last unexpected error (the one behind an NQ_UNEXPECTED_ERROR) to
   "NORQDLLerror.log" in the client path. NQ_GENERIC_ERROR when none was trapped. */
NQ_EXPORT int32_t NQ_CALL nqDumpLastError(void);

/* ---------------------------------------------------------------------------------------- */
/* Session: initialisation, readiness, disconnection                                         */
/* ---------------------------------------------------------------------------------------- */

/* The interface version this header describes; pass it to nqInitialise. */
#define NQ_INTERFACE_VERSION "v2.8.3"
/* Widths of nqInitialise's texts: each is read up to its first NUL or this many characters. */
#define NQ_INTERFACE_VERSION_WIDTH 16
#define NQ_APP_TEXT_WIDTH 20

/* Creates the session (destroying any earlier one, and forgetting every callback
   registration). environment: 'C', 'G', 'T' or 'g', else NQ_NOT_INITIALISED and no session.
   interfaceVersion other than NQ_INTERFACE_VERSION: NQ_VERSION_MISMATCH (the session exists,
   nqReady refuses). appId and appVersion are kept to 20 characters (NQ_APP_TEXT_WIDTH);
   unused is ignored.
   skipRepositoryLoad: nonzero to start without reading the local data files. */
NQ_EXPORT int32_t NQ_CALL nqInitialise(char environment, const char* interfaceVersion,
                                       const char* appId, const char* appVersion,
                                       const char* unused, uint8_t skipRepositoryLoad);

/* Creates the host and price-feed connections from the addresses added last and starts the
   one-second session timer. NQ_CALLBACKS_NOT_SET until the host link-state, logon-status and
   forced-logout callbacks are registered; NQ_UNEXPECTED_ERROR when a side has no address. */
NQ_EXPORT int32_t NQ_CALL nqReady(void);

/* Drops both connections and their address lists; the session and its data stay. */
NQ_EXPORT int32_t NQ_CALL nqDisconnect(void);

/* Asks the reference data to purge items deleted before date ("yyyymmdd") and time (nine
   digits "hhnnsszzz"), each read up to its first NUL or its width. Without a session, or with
   a malformed text, nothing is purged and the reason is traced. */
#define NQ_PURGE_DATE_WIDTH 8
#define NQ_PURGE_TIME_WIDTH 9
NQ_EXPORT void NQ_CALL nqPurge(const char* date, const char* time);

/* Writes "<ProductVersion> <PrivateBuild>" into buffer: at most 255 characters and a NUL, so
   a buffer of 256 bytes always suffices. Without a session the buffer is untouched and
   NQ_SUCCESS returned. */
NQ_EXPORT int32_t NQ_CALL nqGetAPIBuildVersion(char* buffer);

/* ---------------------------------------------------------------------------------------- */
/* Diagnostics                                                                               */
/* ---------------------------------------------------------------------------------------- */

#define NQ_DEBUG_GENERAL 1
#define NQ_DEBUG_HOST_LOG 2
#define NQ_DEBUG_PRICE_FEED_LOG 4
#define NQ_DEBUG_DOM_LOG 8
#define NQ_DEBUG_ORDER_LOG 16
#define NQ_DEBUG_FLUSH_RING 32
#define NQ_DEBUG_TRACE_CALLS 64
#define NQ_DEBUG_SOCKETS 128

/* Switch on the debug outputs of the mask (NQ_DEBUG_*). */
NQ_EXPORT void NQ_CALL nqEnable(int32_t mask);
/* Switch them off. */
NQ_EXPORT void NQ_CALL nqDisable(int32_t mask);
/* Writes "External Log: " and the first 251 characters of text (read no further) to the
   trace file. */
#define NQ_LOG_STRING_WIDTH 251
NQ_EXPORT void NQ_CALL nqLogString(const char* text);

/* ---------------------------------------------------------------------------------------- */
/* Settings                                                                                  */
/* ---------------------------------------------------------------------------------------- */

/* Set between nqInitialise and nqReady (some also later). Unless noted, each answers
   NQ_NOT_INITIALISED without a session and NQ_SUCCESS otherwise. Flags are 'Y' for true, any
   other character false. With NQ_DEBUG_TRACE_CALLS on, each writes the value it stored to the
   trace file. */

/* Adds a host (or price-feed) address: ip and socket (a port number or a service name) are each
   kept to 50 characters. The newest address is tried first; nqReady and every failed connection
   move on through the list. An address already listed (compared without surrounding blanks and
   ignoring letter case) is not added again. A numeric port outside 1..65535 is refused with
   NQ_GENERIC_ERROR and nothing is added. */
NQ_EXPORT int32_t NQ_CALL nqSetHostAddress(const char* ip, const char* socket);
NQ_EXPORT int32_t NQ_CALL nqSetPriceAddress(const char* ip, const char* socket);

/* Seconds between reconnect attempts of the host (price-feed) link; below 5 becomes 5.
   Default 10. */
NQ_EXPORT int32_t NQ_CALL nqSetHostReconnect(int32_t seconds);
NQ_EXPORT int32_t NQ_CALL nqSetPriceReconnect(int32_t seconds);

/* Handshake interval of both links, clamped to 0..900 seconds; both timeouts become twice the
   interval. Defaults: interval 10, timeout 20. */
NQ_EXPORT int32_t NQ_CALL nqSetHandShakePeriod(int32_t seconds);
/* Handshake interval (clamped to 0..900) and timeout of one link. The timeout: below 0 becomes
   0, else below twice the interval becomes twice the interval, else above 1800 becomes 1800. */
NQ_EXPORT int32_t NQ_CALL nqSetHostHandShake(int32_t interval, int32_t timeout);
NQ_EXPORT int32_t NQ_CALL nqSetPriceHandShake(int32_t interval, int32_t timeout);

/* Ticks after which a price's direction indicator expires, clamped to 0..255 (default 0:
   never). */
NQ_EXPORT int32_t NQ_CALL nqSetPriceAgeCounter(int32_t count);
/* 'Y': sockets are opened without keep-alive. */
NQ_EXPORT int32_t NQ_CALL nqSetInternetUser(char flag);
/* 'Y': order confirmations and order alerts also raise the message callback. */
NQ_EXPORT int32_t NQ_CALL nqNotifyAllMessages(char flag);
/* 'Y' (the default): each exchange gets two further order types. */
NQ_EXPORT int32_t NQ_CALL nqOMIEnabled(char flag);

/* SSL use and names of the host (nqSetSSL...) and price-feed (nqSetPDDSSL...) links. Once the
   connection concerned exists (after nqReady) a value is refused: the stored value stays, the
   refusal is recorded in the call ring, and the answer is still NQ_SUCCESS. Both client-
   authentication names are refused once the host connection exists. Names are kept to 51
   characters. The certificate name names a PEM file of trusted CA certificates (empty: the
   system store); the client-authentication name a PEM file with the client certificate and
   key. */
NQ_EXPORT int32_t NQ_CALL nqSetSSL(char flag);
NQ_EXPORT int32_t NQ_CALL nqSetPDDSSL(char flag);
NQ_EXPORT int32_t NQ_CALL nqSetSSLCertificateName(const char* name);
NQ_EXPORT int32_t NQ_CALL nqSetPDDSSLCertificateName(const char* name);
NQ_EXPORT int32_t NQ_CALL nqSetSSLClientAuthName(const char* name);
NQ_EXPORT int32_t NQ_CALL nqSetPDDSSLClientAuthName(const char* name);
/* 'Y' (the default): the logon may be sent. Refused once the host connection exists. */
NQ_EXPORT int32_t NQ_CALL nqSetSuperQTV(char flag);
/* The market-data token sent to the price feed, read up to its first NUL or
   NQ_MDS_TOKEN_WIDTH characters (50 of them travel); never traced. Refused once the
   price-feed connection exists. */
#define NQ_MDS_TOKEN_WIDTH 51
NQ_EXPORT int32_t NQ_CALL nqSetMDSToken(const char* token);

/* Seconds, clamped to 0..3600 (default 5), after which an order still not cancelled, not
   acknowledged, or still queued is reported by the cancel-, sent- or queued-failure callback.
   0 reports on the next tick. */
NQ_EXPORT int32_t NQ_CALL nqSetOrderCancelFailureDelay(int32_t seconds);
NQ_EXPORT int32_t NQ_CALL nqSetOrderSentFailureDelay(int32_t seconds);
NQ_EXPORT int32_t NQ_CALL nqSetOrderQueuedFailureDelay(int32_t seconds);

/* Percentage of memory in use (default 95) from which the memory-warning callback is raised,
   at most once a minute. */
NQ_EXPORT int32_t NQ_CALL nqSetMemoryWarning(int32_t percent);

/* Compression code letter of the price feed: prepares the decode table of 'A' to 'E' (any
   other letter: the identity). Every compressed message names its own letter and is decoded
   by that letter's table, so a message is never decoded with a table set for another.
   Without a session nothing is stored or prepared. */
NQ_EXPORT void NQ_CALL nqSetEncryptionCode(char code);

/* Folder of every file the library writes (trace files, error logs, local data files), read
   up to its first NUL or NQ_CLIENT_PATH_WIDTH characters; needs no session. A '/' is added
   when the text lacks one. Files already open stay where they are until the next
   nqInitialise. Empty: the folder of the host program. */
#define NQ_CLIENT_PATH_WIDTH 4096
NQ_EXPORT void NQ_CALL nqSetClientPath(const char* path);

/* 'Y' when the logon granted the right, else 'N' (also without a session). */
NQ_EXPORT char NQ_CALL nqBramblewixEnabled(void);
/* NQ_NOT_INITIALISED without a session, else NQ_SUCCESS, whatever nqSetSuperQTV stored. */
NQ_EXPORT int32_t NQ_CALL nqSuperQTVEnabled(void);

/* ---------------------------------------------------------------------------------------- */
/* Logon and logoff                                                                          */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* The caller's logon record, passed to nqLogOn (770 bytes). */
typedef struct TLogonRec {
  char UserName[256];    /* user name */
  char Password[256];    /* password; nqLogOn replaces it by its encrypted form */
  char NewPassword[256]; /* new password, empty (or blanks only) for none; replaced by its
                            encrypted form when present */
  char FullDownload;     /* 'Y' asks for a complete download of the reference data */
  char ClientReport;     /* 'Y' asks for the client report download after the logon's */
} TLogonRec;
NQ_STATIC_ASSERT(sizeof(TLogonRec) == 770, "TLogonRec is 770 bytes");

/* The logon status, filled by nqGetLogonStatus (343 bytes). */
typedef struct TLogonStatusRec {
  uint8_t Status;             /* last logon status code; 1 is an accepted logon */
  char StatusText[61];        /* its text; "Logon not yet sent" before any */
  char TraderAccount[21];     /* default trader account named by the host */
  char TraderAccountFlag;     /* 'Y' or 'N' */
  char Unused;                /* not written */
  char PostTradeAmendEnabled; /* 'Y' or 'N' */
  char UserName[256];         /* user name of the logon */
  char VLOK;                  /* 'Y' when the host said the local logon file is compatible */
} TLogonStatusRec;
NQ_STATIC_ASSERT(sizeof(TLogonStatusRec) == 343, "TLogonStatusRec is 343 bytes");

#pragma pack(pop)

/* Sends the logon. The outcome arrives later through the logon-status callback (and, for a
   refusal that ends the session's links, the forced-logout callback) and nqGetLogonStatus.
   The password fields are encrypted in place with the key of the host's handshake reply.
   A new password (blanks only count as none) must be printable ASCII without blank, ',', ':',
   ';' or '`' (else NQ_NEW_PASSWORD_NOT_TEXT) and hold a letter and a digit (else
   NQ_NEW_PASSWORD_NOT_ALPHANUMERIC). NQ_NOT_CONNECTED before the first handshake reply of the
   host connection in use (a connection made by a new nqReady waits for its own) or when there
   is no host connection (before nqReady, after nqDisconnect).
   NQ_VERSION_MISMATCH when libCorvalinx.so or its encryption cannot be used, and
   NQ_NEW_PASSWORD_NOT_TEXT when a password is too long to encrypt into its field; nothing is
   sent then. With nqSetSuperQTV('N') nothing is sent and NQ_SUCCESS returned. */
NQ_EXPORT int32_t NQ_CALL nqLogOn(TLogonRec* logon);

/* Logs off (sending the log-off message when logged on and connected) and ends the session:
   connections, threads and queues are stopped and freed; nqInitialise is needed again.
   NQ_NOT_INITIALISED without a session. May be called from a callback. */
NQ_EXPORT int32_t NQ_CALL nqLogOff(void);

/* Copies the logon status into the record (the byte Unused is left as it was). Needs no
   logon. */
NQ_EXPORT int32_t NQ_CALL nqGetLogonStatus(TLogonStatusRec* status);

/* NQ_SUCCESS when the logon granted market depth (post-trade amendment), else
   NQ_NOT_ENABLED; NQ_NOT_LOGGED_ON before the logon. */
NQ_EXPORT int32_t NQ_CALL nqDOMEnabled(void);
NQ_EXPORT int32_t NQ_CALL nqPostTradeAmendEnabled(void);

/* The rights of the logon. functionality: 0x1 market depth, 0x2 post-trade amendment, and the
   further rights 0x4 and 0x20 to 0x1000000 (0x8, 0x10 and higher bits are always 0). roles:
   0x1 to 0x8, client roles 1 to 4. Neither is touched unless the result is NQ_SUCCESS. */
NQ_EXPORT int32_t NQ_CALL nqEnabledFunctionality(int32_t* functionality, int32_t* roles);

/* ---------------------------------------------------------------------------------------- */
/* Callbacks: kinds, payload records and registration                                        */
/* ---------------------------------------------------------------------------------------- */

/* Callback kinds. Each names an event; the procedure registered for it is called on the
   library's callback thread, one call at a time, order and fill callbacks ahead of all others
   that are waiting. nqVTSUpdate is named but never raised; 34 and 35 are not kinds. */
typedef enum nqCallbackKind {
  nqHostLinkStateChange = 1,    /* nqLinkStateCallbackRecord */
  nqPriceStateChange = 2,       /* nqLinkStateCallbackRecord */
  nqLogonStatus = 3,            /* no argument */
  nqMessage = 4,                /* nqMessageCallbackRecord */
  nqOrder = 5,                  /* nqOrderCallbackRecord */
  nqForcedLogout = 6,           /* no argument */
  nqDataDLComplete = 7,         /* no argument */
  nqPriceUpdate = 8,            /* nqContractCallbackRecord */
  nqFill = 9,                   /* nqFillCallbackRecord */
  nqStatusChange = 10,          /* nqStatusCallbackRecord */
  nqContractAdded = 11,         /* nqContractCallbackRecord */
  nqContractDeleted = 12,       /* nqContractCallbackRecord */
  nqExchangeRate = 13,          /* nqCurrencyCallbackRecord */
  nqConnectivityStatus = 14,    /* nqConnectivityCallbackRecord */
  nqOrderCancelFailure = 15,    /* nqOrderFailureCallbackRecord */
  nqAtBestUpdate = 16,          /* nqContractCallbackRecord */
  nqTickerUpdate = 17,          /* nqTickerCallbackRecord */
  nqMemoryWarning = 18,         /* no argument */
  nqSubscriberDepthUpdate = 19, /* nqContractCallbackRecord */
  nqVTSUpdate = 20,             /* never raised, cannot be registered */
  nqDOMUpdate = 21,             /* nqContractCallbackRecord */
  nqSettlementCallback = 22,    /* nqSettlementCallbackRecord */
  nqStrategyCreateSuccess = 23, /* nqStrategyCallbackRecord */
  nqStrategyCreateFailure = 24, /* nqStrategyCallbackRecord */
  nqAmendFailureCallback = 25,  /* nqOrderFailureCallbackRecord */
  nqGenericPriceUpdate = 26,    /* nqGenericPriceCallbackRecord */
  nqBlankPricesCallback = 27,   /* nqContractCallbackRecord; the kind named "nqBlankPrices",
                                   a name the blanking export nqBlankPrices also carries */
  nqOrderSentFailure = 28,      /* nqOrderFailureCallbackRecord */
  nqOrderQueuedFailure = 29,    /* nqOrderFailureCallbackRecord */
  nqOrderBookReset = 30,        /* no argument */
  nqExchangeUpdated = 31,       /* nqExchangeCallbackRecord */
  nqCommodityUpdated = 32,      /* nqCommodityCallbackRecord */
  nqContractUpdate = 33,        /* nqContractCallbackRecord */
  nqPurgeCompleted = 36,        /* nqExchangeCallbackRecord */
  nqTraderAdded = 37,           /* nqTraderCallbackRecord */
  nqOrderTypeUpdate = 38        /* nqOrderTypeCallbackRecord */
} nqCallbackKind;

/* Procedures. Kinds 3, 6, 7, 18 and 30 are called with no argument (nqNotifyProcedure);
   every other kind with a pointer to its record (nqRecordProcedure), valid only during the
   call. Register either through the generic type nqCallbackProcedure, casting a record
   procedure: nqRegisterOrderCallback(nqOrder, (nqCallbackProcedure)OnOrder). A procedure may
   call any function of the library. */
typedef void(NQ_CALL* nqCallbackProcedure)(void);
typedef void(NQ_CALL* nqNotifyProcedure)(void);
typedef void(NQ_CALL* nqRecordProcedure)(const void* record);

/* Payload records. Packed; text fields are NUL-terminated and hold at most their width less
   one characters; trimmed texts lose leading and trailing blanks and control characters.
   Every byte behind a record's last field is zero. */
#pragma pack(push, 1)

/* Link states of nqLinkStateCallbackRecord. */
enum {
  NQ_LINK_OPENED = 1,     /* a socket exists, no connection asked for yet */
  NQ_LINK_CONNECTING = 2, /* connecting to the host or the price feed */
  NQ_LINK_CONNECTED = 3,  /* connected: messages flow */
  NQ_LINK_CLOSED = 4,     /* closed: the library connects again while the session lasts */
  NQ_LINK_OTHER = 5       /* any other socket state, passed on the way to closed */
};

/* nqHostLinkStateChange, nqPriceStateChange: NQ_LINK_* states. */
typedef struct nqLinkStateCallbackRecord {
  uint8_t PreviousState;
  uint8_t NewState;
} nqLinkStateCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqLinkStateCallbackRecord) == 2, "nqLinkStateCallbackRecord is 2 bytes");

/* nqMessage: the user message's ID, as stored. */
typedef struct nqMessageCallbackRecord {
  char MessageID[11];
} nqMessageCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqMessageCallbackRecord) == 11, "nqMessageCallbackRecord is 11 bytes");

/* nqOrder. OldOrderID is the ID the order had before, or the same ID. Status is the order
   status (0 to 21). OFSeqNumber is the order's sequence number, 0 when the order is unknown. */
typedef struct nqOrderCallbackRecord {
  char OrderID[11];
  char OldOrderID[11];
  uint8_t Status;
  int32_t OFSeqNumber;
} nqOrderCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqOrderCallbackRecord) == 27, "nqOrderCallbackRecord is 27 bytes");

/* nqFill. */
typedef struct nqFillCallbackRecord {
  char OrderID[11];
  char FillID[71];
} nqFillCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqFillCallbackRecord) == 82, "nqFillCallbackRecord is 82 bytes");

/* nqPriceUpdate, nqContractAdded, nqContractDeleted, nqAtBestUpdate, nqSubscriberDepthUpdate,
   nqDOMUpdate, nqBlankPricesCallback, nqContractUpdate: the contract by its three names (trimmed,
   except for nqDOMUpdate). A blanking of a whole commodity or exchange leaves the later names
   empty. */
typedef struct nqContractCallbackRecord {
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
} nqContractCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqContractCallbackRecord) == 73, "nqContractCallbackRecord is 73 bytes");

/* nqStatusChange: the contract (names as they stand) and its status word. */
typedef struct nqStatusCallbackRecord {
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
  int32_t Status;
} nqStatusCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqStatusCallbackRecord) == 77, "nqStatusCallbackRecord is 77 bytes");

/* nqExchangeRate: the currency whose rate changed. */
typedef struct nqCurrencyCallbackRecord {
  char Currency[11];
} nqCurrencyCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqCurrencyCallbackRecord) == 11, "nqCurrencyCallbackRecord is 11 bytes");

/* nqConnectivityStatus: the ten fields of the price feed's connectivity message, in message
   order, trimmed and cut to their widths. */
typedef struct nqConnectivityCallbackRecord {
  char Field1[37];
  char Field2[4];
  char Field3[4];
  char Field4[4];
  char Field5[21];
  char Field6[256];
  char Field7[21];
  char Field8[21];
  char Field9[15];
  char Field10[11];
} nqConnectivityCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqConnectivityCallbackRecord) == 394,
                 "nqConnectivityCallbackRecord is 394 bytes");

/* nqOrderCancelFailure, nqAmendFailureCallback, nqOrderSentFailure, nqOrderQueuedFailure:
   the order whose request got no answer in time. Reserved is always empty. */
typedef struct nqOrderFailureCallbackRecord {
  char OrderID[11];
  char Reserved[11];
} nqOrderFailureCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqOrderFailureCallbackRecord) == 22,
                 "nqOrderFailureCallbackRecord is 22 bytes");

/* nqTickerUpdate: names as they stand; prices as shortest decimal text (15 digits at most);
   the three flags are 'Y' when that side changed, else 'N'. */
typedef struct nqTickerCallbackRecord {
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
  char BidPrice[21];
  int32_t BidVolume;
  char OfferPrice[21];
  int32_t OfferVolume;
  char LastPrice[21];
  int32_t LastVolume;
  char BidChanged;
  char OfferChanged;
  char LastChanged;
} nqTickerCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqTickerCallbackRecord) == 151, "nqTickerCallbackRecord is 151 bytes");

/* nqSettlementCallback. Price is trimmed, at most 10 characters, "0" when empty.
   Layout of the date and time: the time begins at offset 105, which leaves only 7 bytes for
   an 8-character date at offset 98. DateHead keeps the first 7 characters of the date with no
   NUL, so that the bytes from 98 read as they always did (the date's first 7 characters run
   straight into the time); Date at offset 112 holds the whole 'yyyymmdd' date. Read the date
   from Date and the time 'hhnnss' from Time. */
typedef struct nqSettlementCallbackRecord {
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
  int32_t PriceType;
  char Price[21];
  char DateHead[7];
  char Time[7];
  char Date[9];
} nqSettlementCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqSettlementCallbackRecord) == 121,
                 "nqSettlementCallbackRecord is 121 bytes");

/* nqStrategyCreateSuccess, nqStrategyCreateFailure, all trimmed. Result: for a success the
   created strategy's contract date, for a failure the host's reason (50 characters at most). */
typedef struct nqStrategyCallbackRecord {
  char User[11];
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
  char Result[51];
} nqStrategyCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqStrategyCallbackRecord) == 135, "nqStrategyCallbackRecord is 135 bytes");

/* nqGenericPriceUpdate: names trimmed; PriceType 26 or 27; the one-character qualifier. */
typedef struct nqGenericPriceCallbackRecord {
  char Exchange[11];
  char Commodity[11];
  char ContractDate[51];
  int32_t PriceType;
  char Qualifier[2];
} nqGenericPriceCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqGenericPriceCallbackRecord) == 79,
                 "nqGenericPriceCallbackRecord is 79 bytes");

/* nqOrderTypeUpdate: the layout of nqGetOrderType's record. */
typedef struct nqOrderTypeCallbackRecord {
  char Name[11];
  char ExchangeName[11];
  int32_t OrderTypeID;
  uint8_t PricesRequired;
  uint8_t VolumesRequired;
  uint8_t DatesRequired;
  char AutoCreated; /* 'Y' or 'N' */
  char TimeTriggered;
  char RealSynthetic;
  char GTCFlag;
  char TicketType[3];
} nqOrderTypeCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqOrderTypeCallbackRecord) == 36, "nqOrderTypeCallbackRecord is 36 bytes");

/* nqTraderAdded: the layout of the trader-account record. */
typedef struct nqTraderCallbackRecord {
  char TraderAccount[21];
  char BackOfficeID[21];
  char Tradable; /* 'Y' or 'N' */
  int32_t LossLimit;
} nqTraderCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqTraderCallbackRecord) == 47, "nqTraderCallbackRecord is 47 bytes");

/* nqExchangeUpdated, nqPurgeCompleted. */
typedef struct nqExchangeCallbackRecord {
  char Exchange[11];
} nqExchangeCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqExchangeCallbackRecord) == 11, "nqExchangeCallbackRecord is 11 bytes");

/* nqCommodityUpdated. */
typedef struct nqCommodityCallbackRecord {
  char Exchange[11];
  char Commodity[11];
} nqCommodityCallbackRecord;
NQ_STATIC_ASSERT(sizeof(nqCommodityCallbackRecord) == 22, "nqCommodityCallbackRecord is 22 bytes");

#pragma pack(pop)

/* Registration. Each function stores the procedure for one of the kinds it accepts (listed
   with it); NULL removes it, and records of that kind are then dropped. A later registration
   replaces the earlier one. Results: NQ_SUCCESS; NQ_NOT_INITIALISED before nqInitialise;
   NQ_UNKNOWN_CALLBACK for a kind the function does not accept (nothing changes).
   nqInitialise forgets every registration. */
/* Kinds 3, 6, 7, 18. */
NQ_EXPORT int32_t NQ_CALL nqRegisterCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 1, 2. */
NQ_EXPORT int32_t NQ_CALL nqRegisterLinkStateCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 4. */
NQ_EXPORT int32_t NQ_CALL nqRegisterMsgCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 5. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 9. */
NQ_EXPORT int32_t NQ_CALL nqRegisterFillCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 8. */
NQ_EXPORT int32_t NQ_CALL nqRegisterPriceCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 27. */
NQ_EXPORT int32_t NQ_CALL nqRegisterBlankPriceCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 26. */
NQ_EXPORT int32_t NQ_CALL nqRegisterGenericPriceCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 21. */
NQ_EXPORT int32_t NQ_CALL nqRegisterDOMCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 11, 12, 33. */
NQ_EXPORT int32_t NQ_CALL nqRegisterContractCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 32. */
NQ_EXPORT int32_t NQ_CALL nqRegisterCommodityCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 31, 36. */
NQ_EXPORT int32_t NQ_CALL nqRegisterExchangeCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 10. */
NQ_EXPORT int32_t NQ_CALL nqRegisterStatusCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 13. */
NQ_EXPORT int32_t NQ_CALL nqRegisterExchangeRateCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 14. */
NQ_EXPORT int32_t NQ_CALL nqRegisterConStatusCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 15. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderCancelFailureCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 28. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderSentFailureCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 29. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderQueuedFailureCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 16. */
NQ_EXPORT int32_t NQ_CALL nqRegisterAtBestCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 17. */
NQ_EXPORT int32_t NQ_CALL nqRegisterTickerCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 19. */
NQ_EXPORT int32_t NQ_CALL nqRegisterSubscriberDepthCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 25. */
NQ_EXPORT int32_t NQ_CALL nqRegisterAmendFailureCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 22. */
NQ_EXPORT int32_t NQ_CALL nqRegisterSettlementCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 23. */
NQ_EXPORT int32_t NQ_CALL nqRegisterStrategyCreateSuccess(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 24. */
NQ_EXPORT int32_t NQ_CALL nqRegisterStrategyCreateFailure(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 30. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderBookReset(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 37. */
NQ_EXPORT int32_t NQ_CALL nqRegisterTraderAddedCallback(int32_t kind, nqCallbackProcedure procedure);
/* Kinds 38. */
NQ_EXPORT int32_t NQ_CALL nqRegisterOrderTypeUpdateCallback(int32_t kind, nqCallbackProcedure procedure);

/* Holds back incoming host messages (not the price feed's) until nqUnlockUpdates, so the
   caller can read a stable picture. Calls do not nest. NQ_NOT_INITIALISED without a session. */
NQ_EXPORT int32_t NQ_CALL nqLockUpdates(void);
/* Applies the held messages in arrival order on the calling thread, before returning;
   messages that arrive meanwhile are applied behind them. A held message that fails is
   dropped and traced. NQ_NOT_INITIALISED without a session. */
NQ_EXPORT int32_t NQ_CALL nqUnlockUpdates(void);

/* ---------------------------------------------------------------------------------------- */
/* Reference data                                                                            */
/* ---------------------------------------------------------------------------------------- */

/* Each function first answers NQ_NOT_INITIALISED without a session and NQ_NOT_LOGGED_ON when
   no user is logged on; none changes the reference data. A function that fills a record zeroes
   it when it answers NQ_UNEXPECTED_ERROR. Lists are indexed from 0 in key order. Names passed
   in are read up to their first NUL and at most the width of their record field: 11
   characters (exchange, commodity, currency), 21 (trader account) or 51 (contract date). Floating values are written as their shortest
   text, with fewer digits when the field is too short (never a cut exponent or sign). */

#pragma pack(push, 1)

/* StrategyCreator: 0 none, 1 NORQ, 2 the exchange's own strategy creator.
   Status: 1 active, 2 inactive, 3 expired. */
typedef struct TExchangeRec {
  char Name[11];
  char QueryEnabled; /* 'Y' or 'N', as all flags below */
  char AmendEnabled;
  int32_t StrategyCreator;
  char CustomDecimal;
  int32_t Decimals;
  char TicketType;
  char RFQA;
  char RFQT;
  char EnableBlock;
  char EnableBasis;
  char EnableAA;
  char EnableCross;
  int32_t Status;
} TExchangeRec;
NQ_STATIC_ASSERT(sizeof(TExchangeRec) == 33, "TExchangeRec is 33 bytes");

typedef struct TTraderRec {
  char TraderAccount[21];
  char BackOfficeID[21];
  char Tradable; /* 'Y' or 'N' */
  int32_t LossLimit;
} TTraderRec;
NQ_STATIC_ASSERT(sizeof(TTraderRec) == 47, "TTraderRec is 47 bytes");

typedef struct TOrderTypeRec {
  char Name[11];
  char Exchange[11]; /* trimmed */
  int32_t OrderTypeID;
  uint8_t PricesRequired;
  uint8_t VolumesRequired;
  uint8_t DatesRequired;
  char AutoCreated; /* 'Y' or 'N' */
  char TimeTriggered;
  char RealSynthetic;
  char GTCFlag;
  char TicketType[3];
} TOrderTypeRec;
NQ_STATIC_ASSERT(sizeof(TOrderTypeRec) == 36, "TOrderTypeRec is 36 bytes");

typedef struct TCommodityRec {
  char Exchange[11];
  char Name[11];
  char Currency[11];
  char Group[11];
  char OnePoint[11]; /* number as text */
  int32_t TicksPerPoint;
  char TickSize[11]; /* number as text */
  int32_t Status;
} TCommodityRec;
NQ_STATIC_ASSERT(sizeof(TCommodityRec) == 74, "TCommodityRec is 74 bytes");

/* One leg of a contract: its five fields (field 1 is the leg's contract type). */
typedef struct TContractLegRec {
  char Field1[11];
  char Field2[11];
  char Field3[11];
  char Field4[11];
  char Field5[11];
} TContractLegRec;
NQ_STATIC_ASSERT(sizeof(TContractLegRec) == 55, "TContractLegRec is 55 bytes");

/* The contract record: the base form holds legs 1 and 2, the extended form legs 1 to 16; a
   contract with more legs has only the first ones written. NumberOfLegs is the full count. */
#define NQ_CONTRACT_FIELDS                   \
  char ContractName[11]; /* the commodity */ \
  char ContractDate[51];                     \
  char Exchange[11];                         \
  char ExpiryDate[9];                        \
  char LastTradeDate[9];                     \
  int32_t NumberOfLegs;                      \
  int32_t TicksPerPoint;                     \
  char TickSize[11];                         \
  char Tradable; /* 'Y' or 'N' */            \
  int32_t Status;                            \
  char MarginRequired[21];                   \
  char ESATemplate;                          \
  char MarketRef[17];                        \
  char lnExchange[11];                       \
  char lnCommodity[11];                      \
  char lnContractDate[51];
typedef struct TContractRec {
  NQ_CONTRACT_FIELDS
  TContractLegRec Legs[2];
} TContractRec;
NQ_STATIC_ASSERT(sizeof(TContractRec) == 337, "TContractRec is 337 bytes");
typedef struct TExtendedContractRec {
  NQ_CONTRACT_FIELDS
  TContractLegRec Legs[16];
} TExtendedContractRec;
NQ_STATIC_ASSERT(sizeof(TExtendedContractRec) == 1107, "TExtendedContractRec is 1107 bytes");
#undef NQ_CONTRACT_FIELDS

/* One entry of a contract's at-best list. Kind: first character of the entry's kind, NUL
   when it has none. */
typedef struct TAtBestRec {
  char Code[4];
  int32_t Volume;
  char Kind;
} TAtBestRec;
NQ_STATIC_ASSERT(sizeof(TAtBestRec) == 9, "TAtBestRec is 9 bytes");

typedef struct TAtBestPricesRec {
  char Bid[21];
  char Offer[21];
  char LastBuyer[4];
  char LastSeller[4];
} TAtBestPricesRec;
NQ_STATIC_ASSERT(sizeof(TAtBestPricesRec) == 50, "TAtBestPricesRec is 50 bytes");

typedef struct TSubscriberDepthRec {
  char Price[21];
  int32_t Volume;
  char Code[4];
  char Kind;
} TSubscriberDepthRec;
NQ_STATIC_ASSERT(sizeof(TSubscriberDepthRec) == 30, "TSubscriberDepthRec is 30 bytes");

#pragma pack(pop)

/* Exchanges. nqGetExchange: NQ_INVALID_INDEX and the record zeroed for an index outside
   0..count-1. nqGetExchangeByName and nqExchangeExists take the name exactly as given (a
   padded name is another name): NQ_NO_DATA without exchanges; NQ_UNKNOWN_EXCHANGE with the
   record zeroed (nqExchangeExists: NQ_GENERIC_ERROR) for an unknown name. */
NQ_EXPORT int32_t NQ_CALL nqCountExchanges(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetExchange(int32_t index, TExchangeRec* exchange);
NQ_EXPORT int32_t NQ_CALL nqGetExchangeByName(const char* name, TExchangeRec* exchange);
NQ_EXPORT int32_t NQ_CALL nqExchangeExists(const char* name);

/* The rate of a currency as text (rate: 21 bytes). NQ_NO_DATA without rates;
   NQ_UNKNOWN_CURRENCY for an unknown currency. Any answer but NQ_SUCCESS leaves the rate text
   zero-filled. */
NQ_EXPORT int32_t NQ_CALL nqGetExchangeRate(const char* currency, char* rate);

/* Trader accounts. NQ_NO_DATA without accounts (except nqCountTraders); nqGetTrader:
   NQ_INVALID_INDEX and zeroed for a bad index; nqGetTraderByName: the account exactly as
   given, NQ_TRADER_NOT_FOUND and zeroed when unknown; nqTraderExists: the account without
   surrounding blanks, NQ_SUCCESS when known, else NQ_GENERIC_ERROR. */
NQ_EXPORT int32_t NQ_CALL nqCountTraders(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetTrader(int32_t index, TTraderRec* trader);
NQ_EXPORT int32_t NQ_CALL nqGetTraderByName(const char* account, TTraderRec* trader);
NQ_EXPORT int32_t NQ_CALL nqTraderExists(const char* account);

/* Order types. nqGetOrderType: NQ_NO_DATA without order types; NQ_INVALID_INDEX and zeroed for
   a bad index. */
NQ_EXPORT int32_t NQ_CALL nqCountOrderTypes(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetOrderType(int32_t index, TOrderTypeRec* orderType);

/* Commodities, by index or by exchange and commodity (both without surrounding blanks).
   NQ_NO_DATA without commodities; NQ_INVALID_INDEX (by index) or NQ_UNKNOWN_COMMODITY (by
   name) with the record zeroed; nqCommodityExists: NQ_SUCCESS or NQ_GENERIC_ERROR. */
NQ_EXPORT int32_t NQ_CALL nqCountCommodities(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetCommodity(int32_t index, TCommodityRec* commodity);
NQ_EXPORT int32_t NQ_CALL nqCommodityExists(const char* exchange, const char* commodity);
NQ_EXPORT int32_t NQ_CALL nqGetCommodityByName(const char* exchange, const char* commodity,
                                               TCommodityRec* record);

/* Contract dates. The record is zeroed first. By index: NQ_NO_DATA without contracts,
   NQ_INVALID_INDEX for a bad index. By name (exchange, commodity, contract date, each without
   surrounding blanks; waits while the contract file is being read): NQ_INVALID_INDEX when
   unknown. nqGetContractByExternalID finds the first contract (in key order) whose leg 1
   fields 1 to 3 and leg 2 fields 2 and 3 equal those of the given record (blanks around them
   ignored, case counts); a contract with fewer than two legs never matches; NQ_INVALID_INDEX
   when none does. nqContractExists: NQ_NO_DATA without contracts, NQ_SUCCESS when known, else
   NQ_GENERIC_ERROR. */
NQ_EXPORT int32_t NQ_CALL nqCountContracts(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetContract(int32_t index, TContractRec* contract);
NQ_EXPORT int32_t NQ_CALL nqGetExtendedContract(int32_t index, TExtendedContractRec* contract);
NQ_EXPORT int32_t NQ_CALL nqGetContractByName(const char* exchange, const char* commodity,
                                              const char* contractDate, TContractRec* contract);
NQ_EXPORT int32_t NQ_CALL nqGetExtendedContractByName(const char* exchange, const char* commodity,
                                                      const char* contractDate,
                                                      TExtendedContractRec* contract);
NQ_EXPORT int32_t NQ_CALL nqGetContractByExternalID(const TContractRec* search, TContractRec* contract);
NQ_EXPORT int32_t NQ_CALL nqContractExists(const char* exchange, const char* commodity,
                                           const char* contractDate);

/* A contract's at-best and subscriber-depth lists. Counts: 0 and NQ_INVALID_INDEX for an
   unknown contract. Entries: the first 4 bytes zeroed first; NQ_INVALID_INDEX for an unknown
   contract or a bad index, NQ_NO_DATA when the list is empty. nqGetContractAtBestPrices leaves
   the record as it was for an unknown contract (NQ_INVALID_INDEX). */
NQ_EXPORT int32_t NQ_CALL nqCountContractAtBest(const char* exchange, const char* commodity,
                                                const char* contractDate, int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetContractAtBest(const char* exchange, const char* commodity,
                                              const char* contractDate, int32_t index,
                                              TAtBestRec* entry);
NQ_EXPORT int32_t NQ_CALL nqGetContractAtBestPrices(const char* exchange, const char* commodity,
                                                    const char* contractDate,
                                                    TAtBestPricesRec* prices);
NQ_EXPORT int32_t NQ_CALL nqCountContractSubscriberDepth(const char* exchange, const char* commodity,
                                                         const char* contractDate, int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetContractSubscriberDepth(const char* exchange, const char* commodity,
                                                       const char* contractDate, int32_t index,
                                                       TSubscriberDepthRec* entry);

/* ---------------------------------------------------------------------------------------- */
/* Prices and subscriptions                                                                  */
/* ---------------------------------------------------------------------------------------- */

/* Subscriptions are counted: the first subscription of an item sends the request to the price
   feed, the last unsubscription the request to end it, the calls between only count. Requests
   wait while the price link is down and go with the next second's heartbeat once it is up;
   when the price link comes back every subscribed item is asked for again. nqDisconnect drops
   one count of every subscription. A contract whose subscriptions have all ended keeps only
   its settlement price. Exchange, commodity and contract date texts are read up to 10, 10 and
   50 characters. */

/* Price subscription of a contract: NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_NO_DATA when no
   contracts are known, NQ_UNKNOWN_CONTRACT, NQ_CONTRACT_ACCESS_DENIED. A contract whose
   positions force its prices cannot be unsubscribed (NQ_SUCCESS, nothing changes). */
NQ_EXPORT int32_t NQ_CALL nqSubscribePrice(const char* exchange, const char* contractName,
                                           const char* contractDate);
NQ_EXPORT int32_t NQ_CALL nqUnsubscribePrice(const char* exchange, const char* contractName,
                                             const char* contractDate);
/* Market depth of a contract, or of every contract of a commodity when contractDate is empty
   (a contract under a subscribed commodity sends no request of its own): NQ_NOT_INITIALISED,
   NQ_NOT_LOGGED_ON, NQ_MARKET_DATA_SERVER_DOWN while the price link is down,
   NQ_UNKNOWN_EXCHANGE, NQ_UNKNOWN_COMMODITY, NQ_UNKNOWN_CONTRACT, NQ_CONTRACT_ACCESS_DENIED. */
NQ_EXPORT int32_t NQ_CALL nqSubscribeToMarket(const char* exchange, const char* commodity,
                                              const char* contractDate);
NQ_EXPORT int32_t NQ_CALL nqUnsubscribeToMarket(const char* exchange, const char* commodity,
                                                const char* contractDate);
/* The broadcast texts of an exchange (no logon needed): NQ_NOT_INITIALISED,
   NQ_UNKNOWN_EXCHANGE. Broadcasts keep no count. */
NQ_EXPORT int32_t NQ_CALL nqSubscribeBroadcast(const char* exchange);
NQ_EXPORT int32_t NQ_CALL nqUnsubscribeBroadcast(const char* exchange);
/* Not available: always NQ_UNKNOWN_CALLBACK (3). */
NQ_EXPORT int32_t NQ_CALL nqPriceSnapshot(int32_t a, int32_t b, int32_t c, int32_t d);

#pragma pack(push, 1)

/* One price slot. Price is empty when the slot holds no price. Direction: 0 unchanged, 1 up,
   2 down (kept for the number of heartbeat ticks that nqSetPriceAgeCounter sets). The time is
   the local time of the slot's last change. */
typedef struct TPriceDetailRec {
  char Price[21];
  int32_t Volume;
  uint8_t AgeCounter;
  uint8_t Direction;
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
} TPriceDetailRec;
NQ_STATIC_ASSERT(sizeof(TPriceDetailRec) == 30, "TPriceDetailRec is 30 bytes");

/* A contract's 80 price slots: 0 bid, 1 offer, 2 to 4 further prices and volumes, 5 last
   trade and 6 to 24 the trades before it (newest first), 25 total traded volume, 26 to 28
   further prices, 29 settlement, 30 to 49 bid depth levels 1 to 20, 50 to 69 offer depth
   levels 1 to 20, 70 and 71 settlement types 21 and 22, 72 and 73 the reference price (74)
   plus and minus the execution difference, 75 to 77 settlement types 7, 25 and 24, 78 and 79
   generic prices of type 28. ChangeMask tells which groups changed since the last read:
   0x0001 slot 0, 0x0002 slot 1, 0x0004 slot 2, 0x0008 slot 3, 0x0010 slot 4, 0x0020 slots
   5-24, 0x0040 slot 25, 0x0080 slot 26, 0x0100 slot 27, 0x0200 slot 28, 0x0400 slot 29,
   0x0800 bid depth, 0x1000 offer depth, 0x2000 slots 70-74, 0x4000 slots 75-77, 0x8000
   slots 78-79. MarketStatus is -1 until the feed reports one. */
typedef struct TPriceRec {
  TPriceDetailRec Prices[80];
  int32_t MarketStatus;
  uint32_t ChangeMask;
  int32_t PriceStatus;
} TPriceRec;
NQ_STATIC_ASSERT(sizeof(TPriceRec) == 2412, "TPriceRec is 2412 bytes");

#pragma pack(pop)

/* Blanks the prices of every contract (slots 0 to 4 and the depth), with price and depth
   callbacks for subscribed contracts. Always NQ_SUCCESS; does nothing without a session or a
   logon. */
NQ_EXPORT int32_t NQ_CALL nqBlankPrices(void);
/* The prices of the contract at an index of the contract list, or of a named contract.
   Reading them clears the change mask and lets the next nqPriceUpdate callback of the
   contract be queued (one waits at a time). NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_NO_DATA
   when no contracts are known; NQ_INVALID_INDEX or NQ_UNKNOWN_CONTRACT with the record
   zeroed. */
NQ_EXPORT int32_t NQ_CALL nqGetPrice(int32_t index, TPriceRec* price);
NQ_EXPORT int32_t NQ_CALL nqGetPriceForContract(const char* exchange, const char* commodity,
                                                const char* contractDate, TPriceRec* price);
/* A generic price of a contract: type 26 with sides 1 to 4, type 27 with sides 1 to 4. Any
   other type or side answers NQ_SUCCESS with Price "0.000" and zeros. A generic price not yet
   received reads as price 0. NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_NO_DATA,
   NQ_UNKNOWN_CONTRACT with the record zeroed. */
NQ_EXPORT int32_t NQ_CALL nqGetGenericPrice(const char* exchange, const char* commodity,
                                            const char* contractDate, int32_t type, int32_t side,
                                            TPriceDetailRec* price);

/* The price moved by `steps` ticks (negative: down) on a contract's price grid, in the
   notation its prices are written in; steps 0 puts the price back on the grid. tick is the
   contract's tick size as written in that notation (a negative tick moves the other way) and
   ticksPerPoint its ticks per point (both from nqGetContract). The notation by ticksPerPoint:
   - 1, 10, 100 and every other power of ten: decimal, price + steps x tick;
   - 128: 32nds of a point as two decimals, a third decimal 2, 5 or 7 for a quarter, half or
     three quarters of a 32nd (101.155 is 101 and 15.5/32); tick is not used;
   - 800: 400 units a point, two decimals worth 40 and 4 units, then ticks of tick
     (1.2375 + one tick of 0.0025 gives 1.24);
   - any other value: whole points, then the count of written ticks after the point (with 32
     ticks a point and tick 0.01, 101.31 is 101 and 31/32).
   Needs no session and takes no lock. It never fails: where no step is defined the price
   comes back unchanged, namely for a price that is not finite, a tick of 0 (or one that the
   notation's tick units truncate to 0), a tick count per point of 0 (a tick larger than the
   point), and a price or result whose count of units does not fit in 32 bits. */
NQ_EXPORT double NQ_CALL nqPriceStep(double price, double tick, int32_t steps, int32_t ticksPerPoint);

/* ---------------------------------------------------------------------------------------- */
/* Orders                                                                                    */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* One leg of a strategy; nqCreateStrategy takes an array of 16, of which the first NoOfLegs
   are used. */
typedef struct TStrategyLegRec {
  char Unused;           /* not read */
  char LegContract[51];  /* contract date name, or commodity name + "\" + contract date name */
  char LegText[11];      /* leg text */
  int32_t Ratio;         /* leg ratio */
  char LegCommodity[11]; /* commodity of the leg when it differs from the strategy's */
} TStrategyLegRec;
NQ_STATIC_ASSERT(sizeof(TStrategyLegRec) == 78, "TStrategyLegRec is 78 bytes");

/* One leg price of a crossing or block order; the orders take an array of 16. */
typedef struct TOrderLegRec {
  char LegPrice[21];
} TOrderLegRec;
NQ_STATIC_ASSERT(sizeof(TOrderLegRec) == 21, "TOrderLegRec is 21 bytes");

#pragma pack(pop)

/* ---------------------------------------------------------------------------------------- */
/* Strategy creation                                                                         */
/* ---------------------------------------------------------------------------------------- */

/* The most legs a strategy has: the legs array of nqCreateStrategy holds this many records. */
#define NQ_MAX_STRATEGY_LEGS 16

/* Asks the trading host to create a strategy contract of noOfLegs legs (0 to 16), the first
   noOfLegs records of legs (an array of 16, always read from its first record). The underlying
   contract is exchange / contractName / the LegContract of leg 1. Each leg's contract is its
   LegContract under contractName, or, when the LegContract holds "\", under the commodity
   before the backslash; with SuperQTV on, a LegCommodity given names the leg's commodity
   instead of contractName. With SuperQTV on (the default, nqSetSuperQTV) one request goes to
   the host for the whole strategy; with it off one request per leg, the last leg first, and
   none at all for 0 legs. type is the strategy kind, sent in front of the first leg's type.
   The logon is not checked.
   The outcome arrives later through nqStrategyCreateSuccess (with the created contract date)
   or nqStrategyCreateFailure (with the host's reason); the new contract comes with the
   reference data.
   NQ_NOT_INITIALISED; NQ_INVALID_INDEX for noOfLegs outside 0 to 16;
   NQ_NO_UNDERLYING_CONTRACT when the underlying contract is unknown and leg 1 names no
   LegCommodity (a LegCommodity lets the request go without it); NQ_UNKNOWN_CONTRACT when a
   leg's contract is unknown (nothing is sent) or the request could not be sent whole to the
   host; NQ_UNEXPECTED_ERROR for a null legs. */
NQ_EXPORT int32_t NQ_CALL nqCreateStrategy(char type, int32_t noOfLegs, const char* exchange,
                                           const char* contractName, const TStrategyLegRec* legs);

/* The host's answer comes as nqStrategyCreateSuccess or nqStrategyCreateFailure (register
   them with nqRegisterStrategyCreateSuccess and nqRegisterStrategyCreateFailure), with an
   nqStrategyCallbackRecord: the user, exchange, commodity and contract date texts of the
   answer and the created contract date or the reason. Answers are announced during a
   download too, and change nothing else. */

/* ---------------------------------------------------------------------------------------- */
/* Traffic diagnostics: message dumps and the bandwidth report                               */
/* ---------------------------------------------------------------------------------------- */

/* With NQ_DEBUG_HOST_LOG (host) or NQ_DEBUG_PRICE_FEED_LOG (price feed) every received message
   is written to the trace file as one time-stamped line, "Recv:" (or "Decompress:" for an
   expanded price-feed message) and the message in printable form ended by "|": each byte
   outside blank to 'z' shows as "?", and the user name, the passwords and the encryption key
   ("Usr", "Pwd", "NPw", "EnT") are left out up to the end of their field. A contract-date
   message during a download is not dumped. Without any switch, every contract-date message of
   the host is traced as "RMsg:" followed by what changed since the previous one ("tag=value,"
   for a new or changed field, "**tag**," for one gone; leg fields keyed "g1:X1", "g2:X1" ...).

   The library reports its received traffic to the trading host every ReportFrequency seconds
   (300 unless the logon status sets another; 0 sends none), outside downloads: the peak and
   the average bytes per second received from the host ("PkT", "AvT") and from the price feed
   ("PkM", "AvM") over the period since the previous report. */

/* ---------------------------------------------------------------------------------------- */
/* Order entry                                                                               */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* A new order (957 bytes), read by nqAddOrder, nqAddOrderEx and nqAddProtectionOrder. Texts are
   read up to their first NUL or their width. */
typedef struct TNewOrderRec {
  char TraderAccount[21]; /* trader account; must be known and tradable */
  char OrderType[11];     /* order type name, looked up on the contract's exchange */
  char Exchange[11];      /* the contract: exchange, */
  char ContractName[11];  /* commodity */
  char ContractDate[51];  /* and contract date names */
  char BuySell;           /* 'B' buy, 'S' sell, 'T' two-sided, 'X' cross */
  char Price[21];         /* decimal text ('.' point); read when the type needs a price */
  char Price2[21];        /* second price; checked when the type needs two prices */
  int32_t Lots;           /* at least 1, except for the order types 47 and 48 (requests
                             for quotes) */
  char LinkedOrder[11];   /* ID of a linked order */
  char OpenOrClose;
  int32_t XRef; /* the caller's cross references */
  int32_t XRefP;
  char GoodTillDate[9]; /* 'yyyymmdd' */
  char TriggerNow;      /* 'Y': a held order is checked against its trigger at once */
  char Reference[26];
  char ESARef[51];
  int32_t Priority;
  char TriggerDate[9]; /* 'DDMMYYYY', local time; empty for no trigger moment */
  char TriggerTime[7]; /* 'HHMMSS', local time; needed with a trigger date */
  char BatchID[11];
  char BatchType[11]; /* "10000" makes an order without a batch ID its own batch */
  int32_t BatchCount;
  char BatchStatus[11];
  char ParentID[11]; /* when not blank: the ID of an existing order */
  char DoneForDay;
  char BigRefField[256];
  char SenderLocationID[33];
  char Rawprice[21];
  char Rawprice2[21];
  char ExecutionID[71];
  char ClientID[21];
  char APIM;
  char APIMUser[21];
  char YDSPAudit[11];
  char ICSNearLegPrice[11];
  char ICSFarLegPrice[11];
  int32_t MinClipSize;
  int32_t MaxClipSize;
  char Randomise;
  char TicketType[3];
  char TicketVersion[4];
  char ExchangeField[11];
  char BOFID[21];
  char Badge[6];
  char LocalUserName[11];
  char LocalTraderAccount[21];
  char LocalBOF[21];
  char LocalOrderID[11];
  char LocalEAC[11];
  char RoutingID1[11];
  char RoutingID2[11];
} TNewOrderRec;
NQ_STATIC_ASSERT(sizeof(TNewOrderRec) == 957, "TNewOrderRec is 957 bytes");

/* The protection levels of nqAddProtectionOrder (149 bytes). The record counts only when
   Pr1Price is not empty; then the four prices must each be a decimal number (a sign or a
   digit or '.' first, digits after, at most one '.', at least one digit), else
   NQ_INVALID_PRICE. StSteps1 and StSteps2 are decimal numbers too; empty reads as 0. */
typedef struct TProtectionRec {
  char Pr1Price[21];
  int32_t Pr1Volume;
  char Pr2Price[21];
  int32_t Pr2Volume;
  char Pr3Price[21];
  int32_t Pr3Volume;
  char StType[11];
  char StPrice[21];
  char StSteps1[21];
  char StSteps2[21];
} TProtectionRec;
NQ_STATIC_ASSERT(sizeof(TProtectionRec) == 149, "TProtectionRec is 149 bytes");

#pragma pack(pop)

/* Enters a new order. orderID, when not NULL, receives the order's ID (at most 10 characters
   and a NUL) on success; a refused call writes nothing there.
   The checks run in this order, the first failure giving its code:
     NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON;
     an order ID is drawn here (a host ID, or "N" and a number while the host's pool is empty)
     and is spent even when a later check refuses the order; NQ_DATABASE_DOWN when the host
     hands out no IDs;
     NQ_TRANSACTION_SERVER_DOWN (host link down), NQ_MARKET_DATA_SERVER_DOWN (price link down
     while the logon requires it);
     NQ_TRADER_NOT_FOUND, NQ_VIEW_ONLY_ACCOUNT;
     NQ_UNKNOWN_CONTRACT, NQ_CONTRACT_ACCESS_DENIED;
     NQ_INVALID_ORDER_ID (ParentID names no order);
     NQ_UNKNOWN_ORDER_TYPE, NQ_ORDER_TYPE_NOT_ALLOWED (a type the host created automatically);
     NQ_PRICE_REQUIRED, NQ_INVALID_PRICE, NQ_INVALID_LOTS;
     NQ_INVALID_PRICE for a protection price or step that is not a decimal number;
     NQ_GENERIC_ERROR for a trigger date or time that names no moment, or a trigger date
     without its time.
   An order with a host ID goes to the host at once (the call may wait in the order-rate
   throttle); one with an "N" ID goes when the host's IDs arrive, and its nqOrder callback
   then gives the new ID with the "N" ID as the old one. An order of a client-side synthetic
   type (stop, stop-limit, market-if-touched and their like) is held here with an ID "S" and
   a number, status 15, and a price subscription of its contract, until its trigger fires it.
   Each accepted order raises an nqOrder callback. */
NQ_EXPORT int32_t NQ_CALL nqAddOrder(const TNewOrderRec* newOrder, char* orderID);
/* As nqAddOrder, the order carrying userName (up to 11 characters) instead of the logon's
   user name. */
NQ_EXPORT int32_t NQ_CALL nqAddOrderEx(const TNewOrderRec* newOrder, char* orderID, const char* userName);
/* As nqAddOrder, with protection levels (no protection when Pr1Price is empty). */
NQ_EXPORT int32_t NQ_CALL nqAddProtectionOrder(const TNewOrderRec* newOrder, const TProtectionRec* protection,
                                               char* orderID);

/* ---------------------------------------------------------------------------------------- */
/* Batch, aggregate and customer-request entry                                               */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* An aggregate order (147 bytes), read by nqAddAggregateOrder: an order of the type "AggOrder"
   (number 25) with an account, a contract, a side and a reference but no price and no lots.
   Customer requests name it as their parent. */
typedef struct TAggOrderRec {
  char TraderAccount[21]; /* must be known and tradable */
  char Exchange[11];      /* the contract: exchange, */
  char ContractName[11];  /* commodity */
  char ContractDate[51];  /* and contract date names */
  char BuySell;           /* 'B' buy, any other character sell */
  char Price[21];         /* not read */
  char Reference[26];
  char DoneForDay; /* 'Y' or 'N' */
  int32_t XRef;    /* the caller's cross reference */
} TAggOrderRec;
NQ_STATIC_ASSERT(sizeof(TAggOrderRec) == 147, "TAggOrderRec is 147 bytes");

/* A customer request (222 bytes), read by nqAddCustRequest: an order of the type "CustReq"
   (number 26) that carries its lots, filled lots, average price and price as given. */
typedef struct TCustRequestRec {
  char TraderAccount[21]; /* must be known and tradable */
  char Exchange[11];      /* the contract: exchange, */
  char ContractName[11];  /* commodity */
  char ContractDate[51];  /* and contract date names */
  char BuySell;           /* 'B' buy, any other character sell */
  char Unused1[4];
  char OrderType[11]; /* not read */
  char Price[21];     /* decimal text ('.' point, the minus sign in front or at the end);
                         empty reads as 0 */
  char Unused2[21];
  char AggregateID[11]; /* the aggregate order it belongs to; empty for none */
  int32_t Lots;         /* target lots */
  int32_t ActualLots;   /* lots filled so far */
  char AvgPrice[21];    /* average price, read as Price */
  char Reference[26];
  int32_t XRef; /* the caller's cross reference */
} TCustRequestRec;
NQ_STATIC_ASSERT(sizeof(TCustRequestRec) == 222, "TCustRequestRec is 222 bytes");

#pragma pack(pop)

/* Enters count new orders (orders[0] to orders[count - 1]) as one batch. Every record is first
   checked as nqAddOrder would check it (its parent order and trigger included); the first
   refusal is answered and nothing is added, no order ID drawn. Then the orders are added one
   after the other as nqAddOrder adds them: orderIDs (count entries of 11 bytes) receives each
   added order's ID. The first order is its own batch unless its record names one; every later
   record without a BatchID joins the first order's batch, and that ID is written into its
   BatchID field, so the records show the batch after the call. batchID (11 bytes) receives
   the first order's batch as soon as the first order is added. An order refused while adding
   ends the batch with its code: the orders added before it stay and go to the host, and its
   own orderIDs entry is left as it was.
   NQ_NO_DATA for a count below 1; NQ_UNEXPECTED_ERROR when orders, orderIDs or batchID is
   NULL. */
NQ_EXPORT int32_t NQ_CALL nqAddBatchOrder(int32_t count, TNewOrderRec* orders, char* orderIDs, char* batchID);
/* Enters an aggregate order. orderID, when not NULL, receives its ID (at most 10 characters
   and a NUL) on success. The checks run in this order:
     NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON;
     an order ID is drawn here and spent even when a later check refuses the order
     (NQ_DATABASE_DOWN when the host hands out none);
     NQ_TRANSACTION_SERVER_DOWN, NQ_MARKET_DATA_SERVER_DOWN (as nqAddOrder);
     NQ_TRADER_NOT_FOUND, NQ_VIEW_ONLY_ACCOUNT; NQ_UNKNOWN_CONTRACT.
   The exchange's "AggOrder" type is created when it has none. The order goes to the host as
   nqAddOrder's orders do and raises an nqOrder callback. */
NQ_EXPORT int32_t NQ_CALL nqAddAggregateOrder(const TAggOrderRec* aggOrder, char* orderID);
/* Enters a customer request, with the checks of nqAddAggregateOrder and then:
     NQ_INVALID_PARENT_ORDER when AggregateID is given and names no aggregate order of the
     same exchange, commodity, contract date and trader account;
     NQ_INVALID_PRICE when Price or AvgPrice is given and is not a decimal number.
   The exchange's "CustReq" type is created when it has none. The request's parent is its
   aggregate order. */
NQ_EXPORT int32_t NQ_CALL nqAddCustRequest(const TCustRequestRec* custRequest, char* orderID);

/* ---------------------------------------------------------------------------------------- */
/* Wholesale order entry                                                                     */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* The leg prices of a crossing or block order (336 bytes): the price text of leg i + 1 of the
   traded strategy in Legs[i], read up to its first NUL or 21 characters. */
typedef struct TLegPricesRec {
  TOrderLegRec Legs[16];
} TLegPricesRec;
NQ_STATIC_ASSERT(sizeof(TLegPricesRec) == 336, "TLegPricesRec is 336 bytes");

/* The basis details of nqAddBasisOrder (64 bytes), carried by both orders. */
typedef struct TBasisDetailRec {
  char ISINCode[21];
  char CashPrice[21];
  char Methodology;
  char BasisRef[21];
} TBasisDetailRec;
NQ_STATIC_ASSERT(sizeof(TBasisDetailRec) == 64, "TBasisDetailRec is 64 bytes");

#pragma pack(pop)

/* A wholesale trade: a primary and a secondary order (TNewOrderRec, as for nqAddOrder) entered
   together, both carrying the primary's ID as their batch ID (BatchID) and the kind of trade as
   their batch type (BatchType): "42" crossing, "46" fill-and-kill crossing, "44" block, "43"
   basis, "45" against-actual. The two orders travel to the host in one wholesale message and
   then live as ordinary orders: each raises its own nqOrder callbacks, and each is amended,
   cancelled and queried by its own ID.
   orderIDs, when not NULL, points to 22 bytes: the primary's ID (at most 10 characters and a
   NUL) at offset 0 and the secondary's at offset 11, written on success only.
   The checks run in this order, the first failure giving its code:
     NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON;
     two order IDs are drawn here and are spent even when a later check refuses the trade;
     NQ_DATABASE_DOWN when fewer than two could be drawn;
     NQ_TRANSACTION_SERVER_DOWN, NQ_MARKET_DATA_SERVER_DOWN, as for nqAddOrder;
     crossing and block only: NQ_CROSSING_MARKETS_DIFFER when the two records name different
     exchanges (trimmed);
     NQ_UNEXPECTED_ERROR when a record fails any check of nqAddOrder's (account, contract,
     order type, prices and lots, trigger moment): the error log names the record, "Error
     Building Primary Order" or "Error Building Secondary Order" ("SecondaryOrder" for
     crossing and block);
     NQ_CROSSING_TYPES_DIFFER when one order is of a client-side synthetic type and the other
     is not;
     NQ_DATABASE_DOWN when the host's pool was empty and an order could take only a local "N"
     ID: the two orders can only travel together, so try again once the host has granted IDs.
   Nothing enters the order queue unless both orders do. Two orders of synthetic types are held
   here (IDs "S" and a number, status 15, a price subscription of each contract) and go to the
   host one by one as their triggers fire; each record's TriggerNow 'Y' checks its trigger at
   once. A record's side is 'B' buy or else sell. The call may wait in the order-rate
   throttle. */

/* A crossing of two orders on one exchange; fak 'K' (either case) makes it fill-and-kill.
   legPrices may be NULL (no leg prices); with a strategy, each leg and side is reported to the
   host as an off-market fill at its leg price. */
NQ_EXPORT int32_t NQ_CALL nqAddCrossingOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                             const TLegPricesRec* legPrices, char* orderIDs, char fak);
/* A block trade; legPrices as for nqAddCrossingOrder. */
NQ_EXPORT int32_t NQ_CALL nqAddBlockOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                          const TLegPricesRec* legPrices, char* orderIDs);
/* A basis trade with its basis details; both orders take them as they are sent. */
NQ_EXPORT int32_t NQ_CALL nqAddBasisOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary,
                                          const TBasisDetailRec* basis, char* orderIDs);
/* An against-actual trade with one AUs value for each order (each read up to its first NUL or
   11 characters; NULL is empty); the host receives the buyer's value first. */
NQ_EXPORT int32_t NQ_CALL nqAddAAOrder(const TNewOrderRec* primary, const TNewOrderRec* secondary, const char* aus1,
                                       const char* aus2, char* orderIDs);

/* ---------------------------------------------------------------------------------------- */
/* Order queries and the order detail record                                                 */
/* ---------------------------------------------------------------------------------------- */

/* Orders are read by their index in the order list (0 to nqCountOrders - 1, in order-ID
   order) or by their order ID (read up to its first NUL, at most 11 characters, trimmed and
   cut to 10). Each order keeps its history of snapshots, newest first; every read copies one
   snapshot into a TOrderDetailRec. Each function answers NQ_NOT_INITIALISED without a session
   and NQ_NOT_LOGGED_ON when no user is logged on (nqSetUserIDFilter needs no logon), and
   NQ_NO_DATA when no order is known; those three leave the record as it was. A read that
   answers NQ_INVALID_INDEX or NQ_INVALID_ORDER_ID leaves the record zero-filled with Index -1;
   one that answers NQ_UNEXPECTED_ERROR (a missing record or count pointer, or a stored trigger
   that names no moment) leaves it zero-filled. Reads exclude the library's own updates of the
   orders, so a record is always one whole snapshot. */

#pragma pack(push, 1)

/* One snapshot of an order. Texts are NUL-terminated and cut to the field's width less one;
   prices are the shortest decimal text of up to 15 significant digits, with fewer digits when
   the field is too short. Dates are 'yyyymmdd' and times 'hhnnss' as the host gave them.
   Historic: 'Y' for a snapshot that is not the newest, or for an order whose history has not
   yet shown a visible snapshot; else 'N'. BuySell: 'B', 'S', 'T' (two-sided) or 'X' (cross);
   0 when the order names no side. Lots: the target lots; for a cancelled or balance-cancelled
   order (Status 5 or 6) the target lots of its newest queued, sent, working or part-filled
   snapshot, for a cancelled held order (14) those of its newest held snapshot (0 when none). Status: 1 queued, 2 sent, 3 working, 4 rejected, 5 cancelled, 6
   balance cancelled, 7 part filled, 8 filled, 9 cancel pending, 10 amend pending, 11 and 12
   filled and part filled as reported by the exchange's own fill report, 13 held, 14 held and
   cancelled, 20 transferred, 21 cancelled by the exchange's close; 0 for any other state.
   TriggerDate ('ddmmyyyy') and TriggerTime ('hhnnss'): the trigger of a held order in local
   time; all zero when the order has none. ItemStatus: 1 active, 2 inactive, 3 expired. The
   one-character fields other than Historic, Checked and BuySell are the host's own values. */
typedef struct TOrderDetailRec {
  int32_t Index; /* the order's index in the order list; -1 after a failed read */
  char Historic;
  char Checked; /* 'Y' once marked by nqOrderChecked */
  char OrderID[11];
  char DisplayID[11];
  char ExchangeID[31];
  char UserName[11];
  char TraderAccount[21];
  char OrderType[11];
  char Exchange[11];
  char ContractName[11]; /* the commodity */
  char ContractDate[51];
  char BuySell;
  char Price[21];
  char Price2[21];
  int32_t Lots;
  char LinkedOrder[11]; /* the last linked order the history named */
  int32_t Filled;
  int32_t NoOfFills;
  char AveragePrice[21];
  uint8_t Status;
  char OpenOrClose;
  char DateClientSent[9];
  char TimeClientSent[7];
  char DateHostReceived[9];
  char TimeHostReceived[7];
  char DateExchangeReceived[9];
  char TimeExchangeReceived[7];
  char DateExchangeAcknowledged[9];
  char TimeExchangeAcknowledged[7];
  char NonExecReason[61];
  int32_t XRef;
  int32_t XRefP;
  int32_t UpdateSequence;
  char GoodTillDate[9];
  char Reference[26];
  int32_t Priority;
  char TriggerDate[9];
  char TriggerTime[7];
  int32_t SubState;
  char BatchID[11];
  char BatchType[11];
  int32_t BatchCount;
  char BatchStatus[11];
  char ParentID[11];
  char DoneForDay;
  char BigRefField[256];
  int32_t TimeOut;
  char QuoteID[121];
  int32_t LotsPosted;
  int32_t ChildCount;
  int32_t ActualLots;
  char SenderLocationID[33];
  char Rawprice[21];
  char Rawprice2[21];
  char ExecutionID[71];
  char ClientID[21];
  char ESARef[51];
  char ISINCode[21];
  char CashPrice[21];
  char Methodology;
  char BasisRef[21];
  char EntryDate[9];
  char EntryTime[7];
  char APIM;
  char APIMUser[21];
  char ICSNearLegPrice[11];
  char ICSFarLegPrice[11];
  char CreationDate[9];
  int32_t OrderHistorySeq;
  int32_t MinClipSize;
  int32_t MaxClipSize;
  char Randomise;
  char ProfitLevel;
  int32_t OFSeqNumber;
  char ExchangeField[11];
  char BOFID[21];
  char Badge[6];
  int32_t ItemStatus;
  char LocalUserName[11];
  char LocalTraderAccount[21];
  char LocalBOF[21];
  char LocalOrderID[11];
  char LocalEAC[11];
  char RoutingID1[11];
  char RoutingID2[11];
} TOrderDetailRec;
NQ_STATIC_ASSERT(sizeof(TOrderDetailRec) == 1410, "TOrderDetailRec is 1410 bytes");

#pragma pack(pop)

/* The number of orders (0 when the answer is not NQ_SUCCESS). */
NQ_EXPORT int32_t NQ_CALL nqCountOrders(int32_t* count);
/* The newest snapshot of the order at an index: NQ_INVALID_INDEX for an index outside the
   list. */
NQ_EXPORT int32_t NQ_CALL nqGetOrder(int32_t index, TOrderDetailRec* detail);
/* One snapshot of the order with that ID: historyIndex 1 is the oldest, the number of
   snapshots the newest; 0, a negative value or one above the number of snapshots gives the
   newest. NQ_INVALID_ORDER_ID for an unknown ID. */
NQ_EXPORT int32_t NQ_CALL nqGetOrderByID(const char* orderID, TOrderDetailRec* detail, int32_t historyIndex);
/* The index of the order with that ID, -1 when unknown (still NQ_SUCCESS). The index is left
   as it was for NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON and NQ_NO_DATA. */
NQ_EXPORT int32_t NQ_CALL nqGetOrderIndex(const char* orderID, int32_t* index);
/* The number of snapshots of the order at an index (0 when the answer is not NQ_SUCCESS):
   NQ_INVALID_INDEX for an index outside the list. */
NQ_EXPORT int32_t NQ_CALL nqCountOrderHistory(int32_t index, int32_t* count);
/* The snapshot at a position of the history of the order at an index, the newest at 0:
   NQ_INVALID_INDEX for an index or position outside the list or the history. */
NQ_EXPORT int32_t NQ_CALL nqGetOrderHistory(int32_t index, int32_t position, TOrderDetailRec* detail);
/* Marks the order's newest snapshot as checked ('Y') or not (any other character); nothing is
   sent. NQ_INVALID_ORDER_ID for an unknown ID. */
NQ_EXPORT int32_t NQ_CALL nqOrderChecked(const char* orderID, char checked);
/* Asks the trading host for the order's state; the answer arrives as an ordinary order update
   (nqOrder callback). NQ_INVALID_ORDER_ID for an unknown ID, NQ_ORPI_NOT_ENABLED when the
   order's exchange does not take status queries, NQ_INVALID_ORDER_STATE unless the order is
   working or part filled, NQ_TRANSACTION_SERVER_DOWN when the host link is down or the
   request could not be sent. */
NQ_EXPORT int32_t NQ_CALL nqQueryOrderStatus(const char* orderID);
/* 'Y' limits the selection cancels (nqCancelOrders, nqCancelAll and their kin) to orders
   entered under the user name they act for (the logged-on user's, or the one an Ex form
   names); any other character lifts the limit. Needs a session only (NQ_NOT_INITIALISED), and lasts for the session. */
NQ_EXPORT int32_t NQ_CALL nqSetUserIDFilter(char filter);

/* ---------------------------------------------------------------------------------------- */
/* Amend, re-parent, done-for-day and cancel                                                 */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* The new values of an amendment. Texts are read up to their first NUL or their width. The
   trigger date and time are local time; an empty date clears the trigger. BatchType and ESARef
   are compared with the order (a view-only account may resend an order only unchanged) but
   never applied. */
typedef struct TAmendOrderRec {
  char Price[21];
  char Price2[21];
  int32_t Lots;
  char LinkedOrder[11];
  char OpenOrClose;
  char TraderAccount[21]; /* the order's account after the amendment */
  char Reference[26];
  int32_t Priority;
  char TriggerDate[9]; /* DDMMYYYY */
  char TriggerTime[7]; /* HHMMSS */
  char BatchID[11];
  char BatchType[11];
  int32_t BatchCount;
  char BatchStatus[11];
  char ParentID[11];
  char DoneForDay;
  char BigRefField[256];
  char SenderLocationID[33];
  char Rawprice[21];
  char Rawprice2[21];
  char ExecutionID[71];
  char ClientID[21];
  char ESARef[51];
  char YDSPAudit[11];
  char ICSNearLegPrice[11];
  char ICSFarLegPrice[11];
  int32_t MaxClipSize;
  char LocalUserName[11];
  char LocalTraderAccount[21];
  char LocalBOF[21];
  char LocalOrderID[11];
  char LocalEAC[11];
  char RoutingID1[11];
  char RoutingID2[11];
} TAmendOrderRec;
NQ_STATIC_ASSERT(sizeof(TAmendOrderRec) == 782, "TAmendOrderRec is 782 bytes");

#pragma pack(pop)

/* An amendment is never made in place: the order's current state is copied, the copy takes the
   new values and the status amend-pending (a held order keeps its status), and message 3302
   carries it to the host. An order that is queued or has an amendment pending cannot take it
   yet: the amendment waits (NQ_ORDER_HELD_IN_QUEUE) and goes out when the host confirms the
   order, or fails with nqAmendFailureCallback after five heartbeats. A later amendment or
   cancel of the same order replaces a waiting one.
   Results: NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_TRANSACTION_SERVER_DOWN (the amendment
   would go to the host at once and the host link is down), NQ_NO_DATA (no orders), NQ_INVALID_ORDER_ID,
   NQ_CONTRACT_ACCESS_DENIED, NQ_TRADER_NOT_FOUND, NQ_VIEW_ONLY_ACCOUNT (a view-only account
   changes something), NQ_PRICE_REQUIRED, NQ_INVALID_PRICE, NQ_INVALID_LOTS,
   NQ_AMEND_NOT_ENABLED (the exchange wants cancel and re-enter for a new price or lots; or a
   filled order moves to another account without the post-trade amend right),
   NQ_INVALID_ORDER_STATE, NQ_ORDER_HELD_IN_QUEUE, NQ_GENERIC_ERROR (a trigger date or time that
   names no moment). */
NQ_EXPORT int32_t NQ_CALL nqAmendOrder(const char* orderID, const TAmendOrderRec* amend);
/* The same, the amended order carrying userName (up to 11 characters). */
NQ_EXPORT int32_t NQ_CALL nqAmendOrderEx(const char* orderID, const TAmendOrderRec* amend,
                                         const char* userName);
/* Moves a customer request under an aggregate order, or an ordinary order under a customer
   request of the same contract and account. An order without a parent cannot move
   (NQ_INVALID_PARENT_ORDER), nor can any other pair. newParentID "-1" creates the parent
   first, as nqAddAggregateOrder (for a customer request) or nqAddCustRequest (for an ordinary
   order, the request taking the order's side, price and filled lots) would, and answers their
   codes; the new parent needs one of the host's order IDs (NQ_DATABASE_DOWN while only a local
   one can be drawn), and is made only when the order's state lets it move
   (NQ_CONTRACT_ACCESS_DENIED, NQ_INVALID_ORDER_STATE otherwise). An aggregate order gets no
   parent (NQ_INVALID_PARENT_ORDER). */
NQ_EXPORT int32_t NQ_CALL nqReParent(const char* orderID, const char* newParentID);
/* Toggles the done-for-day flag of an aggregate order (else NQ_DONE_FOR_DAY_NOT_ALLOWED). */
NQ_EXPORT int32_t NQ_CALL nqDoneForDay(const char* orderID);

/* Cancels one order. A working or part-filled order is cancelled by message 3303 (once: a
   second cancel of the same state sends nothing and answers NQ_SUCCESS); a held order is
   cancelled at once, here; an order the host has not acknowledged waits as an amendment does
   (NQ_ORDER_HELD_IN_QUEUE); an order that is over answers NQ_SUCCESS unchanged.
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_TRANSACTION_SERVER_DOWN, NQ_NO_DATA,
   NQ_INVALID_ORDER_ID, NQ_VIEW_ONLY_ACCOUNT, NQ_CONTRACT_ACCESS_DENIED. */
NQ_EXPORT int32_t NQ_CALL nqCancelOrder(const char* orderID);
NQ_EXPORT int32_t NQ_CALL nqCancelOrderEx(const char* orderID, const char* userName);
/* Cancels an account's working orders in one contract, nearest the market first: buys, sells,
   or both. An unknown account or contract answers NQ_TRADER_NOT_FOUND or
   NQ_UNKNOWN_CONTRACT; the result of each order's cancel is not reported. */
NQ_EXPORT int32_t NQ_CALL nqCancelBuys(const char* traderAccount, const char* exchange,
                                       const char* contractName, const char* contractDate);
NQ_EXPORT int32_t NQ_CALL nqCancelSells(const char* traderAccount, const char* exchange,
                                        const char* contractName, const char* contractDate);
NQ_EXPORT int32_t NQ_CALL nqCancelOrders(const char* traderAccount, const char* exchange,
                                         const char* contractName, const char* contractDate);
NQ_EXPORT int32_t NQ_CALL nqCancelBuysEx(const char* traderAccount, const char* exchange,
                                         const char* contractName, const char* contractDate,
                                         const char* userName);
NQ_EXPORT int32_t NQ_CALL nqCancelSellsEx(const char* traderAccount, const char* exchange,
                                          const char* contractName, const char* contractDate,
                                          const char* userName);
/* Cancels every working order of an account, in any contract, nearest the market first. */
NQ_EXPORT int32_t NQ_CALL nqCancelAll(const char* traderAccount);
NQ_EXPORT int32_t NQ_CALL nqCancelAllEx(const char* traderAccount, const char* userName);

/* ---------------------------------------------------------------------------------------- */
/* Fills and positions                                                                       */
/* ---------------------------------------------------------------------------------------- */

#pragma pack(push, 1)

/* One fill, or a trader account's start- or end-of-day position carried as a netted fill (its
   FillID starts with the byte 255). Prices are in the general number form; a value too long
   for its field loses digits, never its sign or exponent. */
typedef struct TFillRec {
  int32_t Index; /* the fill's place in the fill list; -1 when none was found */
  char FillID[71];
  char Exchange[11];
  char ContractName[11]; /* commodity name */
  char ContractDate[51];
  char BuySell; /* 'B', 'S', or ' ' for neither */
  int32_t Lots;
  char Price[21];
  char OrderID[11];
  char DateFilled[9]; /* yyyymmdd */
  char TimeFilled[7]; /* hhnnss */
  char DateHostRecd[9];
  char TimeHostRecd[7];
  char ExchOrderID[31]; /* "NETTED" for a position */
  uint8_t FillType;     /* 1 fill, 2 external, 3 netted position, 5 retained; else 0 */
  char TraderAccount[21];
  char UserName[11];
  char ExchangeFillID[71];
  char ExchangeRawPrice[21];
  char ExecutionID[71];
  int32_t ItemStatus; /* 1 active, 2 inactive, 3 expired */
  int32_t FillSubType;
  char CounterParty[21];
} TFillRec;
NQ_STATIC_ASSERT(sizeof(TFillRec) == 473, "TFillRec is 473 bytes");

/* A trader account's position: profit as text in the general number form, lots bought (or
   long) and sold (or short). */
typedef struct TPositionRec {
  char Profit[21];
  int32_t Buys;
  int32_t Sells;
} TPositionRec;
NQ_STATIC_ASSERT(sizeof(TPositionRec) == 29, "TPositionRec is 29 bytes");

#pragma pack(pop)

/* The fills of the session, read under the fill list's lock. nqCountFills sets *count to 0
   first. nqGetFill takes an index from 0 to the count less one; any other gives
   NQ_INVALID_INDEX with the record zeroed and Index -1. nqGetFillByID finds a fill by its ID
   (trimmed, at most 71 characters), or a netted or retained fill under the same ID; an ID of
   70 or more characters, as a record shows a longer one, finds the one fill whose ID begins
   with it.
   Unknown: NQ_INVALID_INDEX with the record zeroed. Each: NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON. */
NQ_EXPORT int32_t NQ_CALL nqCountFills(int32_t* count);
NQ_EXPORT int32_t NQ_CALL nqGetFill(int32_t index, TFillRec* fill);
NQ_EXPORT int32_t NQ_CALL nqGetFillByID(const char* fillID, TFillRec* fill);

/* Positions of a trader account. Exchange, contract name (commodity) and contract date are
   read up to 11, 11 and 51 characters, the account up to 21. Each answers
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_NO_DATA when no contracts are known,
   NQ_TRADER_NOT_FOUND for an account that is not known, and NQ_UNKNOWN_CONTRACT with the
   output zeroed. An account without fills in the contract reads as 0 profit and 0 lots.

   nqGetContractPosition: the account's profit in the contract (valued at the last trade, or
   at the average open price without one; in money by the commodity's point value) cut toward
   zero to 4 decimals, with its lots bought and sold. nqGetOpenPosition: the profit of the
   open lots against their average price, with the long lots in Buys and the short lots in
   Sells. nqGetTotalPosition (no contract): the account's profit over every contract it has
   fills in, each divided by its currency's exchange rate, with the lots bought and sold.
   nqGetAveragePrice: the lot-weighted average price of the open lots, "0" without any, in a
   text of 21 bytes. */
NQ_EXPORT int32_t NQ_CALL nqGetContractPosition(const char* exchange, const char* contractName,
                                                const char* contractDate, const char* traderAccount,
                                                TPositionRec* position);
NQ_EXPORT int32_t NQ_CALL nqGetOpenPosition(const char* exchange, const char* contractName,
                                            const char* contractDate, const char* traderAccount,
                                            TPositionRec* position);
NQ_EXPORT int32_t NQ_CALL nqGetTotalPosition(const char* traderAccount, TPositionRec* position);
NQ_EXPORT int32_t NQ_CALL nqGetAveragePrice(const char* exchange, const char* contractName,
                                            const char* contractDate, const char* traderAccount,
                                            char* price);

/* An account's start-of-day position in a contract in the shape of a fill: type 0 as the host
   reported it, type 1 as the end-of-session roll-up carried it. Only Exchange, ContractName,
   BuySell ('S' when short lots exceed long lots, else 'B'), Lots (the difference) and Price
   are written; the other fields are left as passed, and a type other than 0 and 1 writes
   nothing. An account without a position in the contract reads as 'B', 0 lots at "0".
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_NO_DATA for an unknown contract (nothing written),
   NQ_TRADER_NOT_FOUND for an unknown account (nothing written). */
NQ_EXPORT int32_t NQ_CALL nqgetConsolidatedPosition(const char* exchange, const char* contractName,
                                                    const char* contractDate, const char* traderAccount,
                                                    int32_t type, TFillRec* fill);

/* ---------------------------------------------------------------------------------------- */
/* Margin, risk and option premium                                                           */
/* ---------------------------------------------------------------------------------------- */

/* Figures are written as general float text into a caller's char[21] (fewer digits when a
   figure is long, never a cut one). Names are read up to their NUL and at most 11 characters
   (exchange, commodity), 51 (contract date) or 21 (trader account, price), blanks around them
   ignored. A figure that cannot be worked out (an exchange rate of 0 where it divides, a loss
   limit of 0, a loss limit that the profit cancels, an option bought in a currency without an
   exchange rate) fails the call with NQ_UNEXPECTED_ERROR; no infinity or NaN is ever written.
   Contracts are margined as futures unless the logon grants the option-margin right (bit 9 of
   the first mask of nqEnabledFunctionality) and the contract is an option. */

/* The margin a trade of *lots (positive buys, negative sells) at price adds to the trader
   account's margin with its positions and working orders; orderID names an order being
   amended (empty for a new trade). A blank traderAccount gives the sum over every account of
   its loss limit less its margin. margin receives the figure (char[21]); it is left as it was
   on any result but NQ_SUCCESS. NQ_NOT_INITIALISED; NQ_TRADER_NOT_FOUND for an account name
   not known; NQ_UNKNOWN_CONTRACT for an unknown contract in futures mode; NQ_INVALID_INDEX for
   an unknown contract with the option-margin right. */
NQ_EXPORT int32_t NQ_CALL nqMarginForTrade(const char* exchange, const char* commodity, const char* contractDate,
                                           const char* traderAccount, int32_t* lots, const char* orderID,
                                           const char* price, char* margin);

/* Risk as percentages of the trader account's loss limit, for one contract (exchange,
   contractName = commodity, contractDate) or, where stated, for the whole account (commodity
   and contract date blank). result (char[21]) is "0" unless the call succeeds.
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_TRADER_NOT_FOUND, NQ_UNKNOWN_CONTRACT for a named
   contract not known.
   - nqPLBurnRate: one contract only: (premium x rate + profit) / (loss limit x rate) x 100,
     the premium being that of the account's options in the contract (option-margin right).
   - nqOpenPositionExposure: margin / (loss limit + profit) x 100, the profit converted by the
     exchange rate.
   - nqBuyingPowerUsed: (profit - margin) / loss limit x 100 (for one contract the loss limit
     is taken in the contract's currency); the account's margin over all its contracts.
   - nqBuyingPowerRemaining: 100 + the buying power used. */
NQ_EXPORT int32_t NQ_CALL nqPLBurnRate(const char* exchange, const char* contractName, const char* contractDate,
                                       const char* traderAccount, char* result);
NQ_EXPORT int32_t NQ_CALL nqOpenPositionExposure(const char* exchange, const char* contractName,
                                                 const char* contractDate, const char* traderAccount, char* result);
NQ_EXPORT int32_t NQ_CALL nqBuyingPowerUsed(const char* exchange, const char* contractName, const char* contractDate,
                                            const char* traderAccount, char* result);
NQ_EXPORT int32_t NQ_CALL nqBuyingPowerRemaining(const char* exchange, const char* contractName,
                                                 const char* contractDate, const char* traderAccount, char* result);

/* The next number of the session's sequence counter, which also stamps every order snapshot,
   so a caller's numbers never meet a snapshot's. *sequence is 0 unless the call succeeds.
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON. Safe from any thread. */
NQ_EXPORT int32_t NQ_CALL nqNextOrderSequence(int32_t* sequence);

/* The premium of lots of an option at price (in the contract's price notation): the point
   value x lots x price / the exchange rate of the commodity's currency; "0" for a sell
   (buySell other than 'B'). premium (char[21]) is "0" unless the call succeeds.
   NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON, NQ_UNKNOWN_CONTRACT; NQ_UNEXPECTED_ERROR for a buy in
   a currency without an exchange rate. */
NQ_EXPORT int32_t NQ_CALL nqGetOptionPremium(const char* exchange, const char* contractName, const char* contractDate,
                                             char buySell, const char* price, int32_t lots, char* premium);

/* ---------------------------------------------------------------------------------------- */
/* User messages and reports                                                                 */
/* ---------------------------------------------------------------------------------------- */

/* User messages are texts for the trader: the host's messages and alerts, the price feed's
   messages, exchange broadcasts (after nqSubscribeBroadcast) and the library's own
   confirmations. Each is kept once under its ID: the host's positive numbers, or the
   library's own IDs 0, -1, -2 and so on. A new message is announced by the nqMessage callback
   with its ID when it is an alert, or when nqNotifyAllMessages asks for every message; none is
   announced while the logon's download runs. Messages are listed in ID order. */
typedef struct TUserMessageRec {
  char MsgID[11];    /* the message ID */
  char MsgText[501]; /* the text, at most 500 characters */
  char MsgType;      /* 'N' normal, 'A' alert, 'S' suppressed, ' ' any other kind */
  char Status;       /* 'P' pending, 'C' cleared (acknowledged), ' ' any other state */
} TUserMessageRec;
NQ_STATIC_ASSERT(sizeof(TUserMessageRec) == 514, "TUserMessageRec is 514 bytes");

/* *count := the number of user messages (0 unless the call succeeds). NQ_NOT_INITIALISED,
   NQ_NOT_LOGGED_ON. */
NQ_EXPORT int32_t NQ_CALL nqCountUsrMsgs(int32_t* count);
/* The message at index (0 to count - 1) in ID order. A bad index gives NQ_INVALID_INDEX with
   the record zeroed. Without a logged-on user the record is filled all the same and the result
   is NQ_NOT_LOGGED_ON; without a session (NQ_NOT_INITIALISED) it is not written. */
NQ_EXPORT int32_t NQ_CALL nqGetUsrMsg(int32_t index, TUserMessageRec* message);
/* The message of an ID (at most 11 characters, surrounding blanks ignored). NQ_NO_DATA when
   there are no messages (the record is left as it was); NQ_MESSAGE_ID_NOT_FOUND with the
   record zeroed for an unknown ID; NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON (record untouched). */
NQ_EXPORT int32_t NQ_CALL nqGetUsrMsgByID(const char* msgID, TUserMessageRec* message);
/* Marks the message cleared; a host message (ID above 0) is acknowledged to the host as well,
   again each time it is called. NQ_MESSAGE_ID_NOT_FOUND for an unknown ID;
   NQ_TRANSACTION_SERVER_DOWN when the host's acknowledgement could not be sent (the message
   stays pending, so the call can be repeated); NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON. */
NQ_EXPORT int32_t NQ_CALL nqAcknowledgeUsrMsg(const char* msgID);

/* Reports by type: the price feed's reports of the types it announces, and the daily trade
   reports built from the host's order details, one per trade date, typed by the day
   ("Sat 26-DEC-2026"). A report type is a text of at most 20 characters (reportType: 21
   bytes). Types are listed in name order. */
/* *count := the number of report types. NQ_NOT_INITIALISED, NQ_NOT_LOGGED_ON. */
NQ_EXPORT int32_t NQ_CALL nqCountReportTypes(int32_t* count);
/* The name of the type at index. NQ_INVALID_INDEX, with the first 4 bytes zeroed, for a bad
   index. */
NQ_EXPORT int32_t NQ_CALL nqGetReportType(int32_t index, char* reportType);
/* NQ_SUCCESS when the type (exactly as given) is known, else NQ_GENERIC_ERROR; NQ_NO_DATA
   when there are no report types. */
NQ_EXPORT int32_t NQ_CALL nqReportTypeExists(const char* reportType);
/* *size := the bytes the type's text needs with its terminating NUL (0 first). NQ_NO_DATA
   when there are no report types; NQ_NO_MATCHING_REPORT when the type has no text. */
NQ_EXPORT int32_t NQ_CALL nqGetReportSize(const char* reportType, int32_t* size);
/* Copies the texts of the type's reports, joined and NUL-terminated, into buffer
   (bufferSize bytes). NQ_NO_DATA when there are no reports; NQ_NO_MATCHING_REPORT when the
   text is empty; NQ_NO_ROOM_FOR_REPORT when bufferSize is too small (nothing written). */
NQ_EXPORT int32_t NQ_CALL nqGetReport(const char* reportType, int32_t bufferSize, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* RAZADUR_H */
