/* The demo session against the simulated host and price feed: initialise, register the
   callbacks, set the addresses, ready, log on, wait for the reference download, list what it
   delivered (exchanges, commodities, contracts, accounts), subscribe to the prices of a few
   contracts and print them as they arrive, place a limit order and print its states and
   fills as they arrive until it is filled, place another and amend and cancel it, log off. The data files it saves let the next run
   start from them.

     demo_session [--tls CA_FILE] HOST_PORT PRICE_PORT USER [DATA_FOLDER]

   With --tls both links run over TLS, trusting the CA certificates of CA_FILE (PEM). The
   password is read from the environment variable RAZADUR_DEMO_PASSWORD. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "razadur.h"

static volatile int loggedOnStatus = -1;
static volatile int downloadComplete = 0;
static volatile int pricesPrinted = 0;
static volatile int orderFilled = 0;

static int Step(const char* name, int32_t result);

static void Pause(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}

static const char* LinkStateName(int state) {
  switch (state) {
    case NQ_LINK_OPENED: return "opened";
    case NQ_LINK_CONNECTING: return "connecting";
    case NQ_LINK_CONNECTED: return "connected";
    case NQ_LINK_CLOSED: return "closed";
    case NQ_LINK_OTHER: return "other";
    default: return "unknown";
  }
}

static void PrintLink(const char* side, const void* record) {
  const nqLinkStateCallbackRecord* link = (const nqLinkStateCallbackRecord*)record;
  printf("callback: %s link %s -> %s\n", side, LinkStateName(link->PreviousState), LinkStateName(link->NewState));
}

static void NQ_CALL OnHostLink(const void* record) { PrintLink("host", record); }

static void NQ_CALL OnPriceLink(const void* record) { PrintLink("price", record); }

static void NQ_CALL OnLogonStatus(void) {
  TLogonStatusRec status;
  memset(&status, 0, sizeof status);
  nqGetLogonStatus(&status);
  printf("callback: logon status %d \"%s\" account \"%s\" user \"%s\"\n", status.Status,
         status.StatusText, status.TraderAccount, status.UserName);
  loggedOnStatus = status.Status;
}

static void NQ_CALL OnForcedLogout(void) { printf("callback: forced logout\n"); }

static void NQ_CALL OnDownloadComplete(void) {
  printf("callback: download complete\n");
  downloadComplete = 1;
}

/* A price callback names the contract; its prices are read at once, which lets the next one
   be queued. */
static void NQ_CALL OnPriceUpdate(const void* record) {
  const nqContractCallbackRecord* contract = (const nqContractCallbackRecord*)record;
  TPriceRec price;
  if (nqGetPriceForContract(contract->Exchange, contract->Commodity, contract->ContractDate, &price) != NQ_SUCCESS) {
    return;
  }
  printf("price: %s %s %s bid %s x %d offer %s x %d last %s x %d\n", contract->Exchange, contract->Commodity,
         contract->ContractDate, price.Prices[0].Price, (int)price.Prices[0].Volume, price.Prices[1].Price,
         (int)price.Prices[1].Volume, price.Prices[5].Price, (int)price.Prices[5].Volume);
  pricesPrinted += 1;
}

static const char* OrderStatusName(int status) {
  static const char* const names[] = {"illegal", "queued", "sent", "working",
                                      "rejected", "cancelled", "balance cancelled", "part filled",
                                      "unable", "balance unable", "filled", "cancel pending",
                                      "amend pending", "filled (exchange report)", "part filled (exchange report)",
                                      "held", "held cancelled", "part rejected", "parked",
                                      "parked cancelled", "transferred", "cancelled at close"};
  return status >= 0 && status < (int)(sizeof names / sizeof names[0]) ? names[status] : "unknown";
}

/* Each state of an order as it arrives: the ID, the ID it had before, the status. */
static void NQ_CALL OnOrder(const void* record) {
  const nqOrderCallbackRecord* order = (const nqOrderCallbackRecord*)record;
  if (strcmp(order->OrderID, order->OldOrderID) != 0) {
    printf("order: %s (was %s) %s\n", order->OrderID, order->OldOrderID, OrderStatusName(order->Status));
  } else {
    printf("order: %s %s\n", order->OrderID, OrderStatusName(order->Status));
  }
  if (order->Status == 10) orderFilled = 1;
}

/* Each fill as it arrives, read through the fill exports. */
static void NQ_CALL OnFill(const void* record) {
  const nqFillCallbackRecord* fill = (const nqFillCallbackRecord*)record;
  TFillRec detail;
  if (nqGetFillByID(fill->FillID, &detail) != NQ_SUCCESS) return;
  printf("fill: order %s fill %s %c %d at %s\n", detail.OrderID, detail.FillID, detail.BuySell, (int)detail.Lots,
         detail.Price);
}

/* Orders are limit buys of 2 lots on the contract at its offer (or 100 without one), for the
   first tradable account and the contract's exchange's limit order type. The names are copied
   whole: the records' fields have the same widths. */
#define SAME_WIDTH(a, b) _Static_assert(sizeof(a) == sizeof(b), #a " and " #b " differ in width")
SAME_WIDTH(((TNewOrderRec*)0)->TraderAccount, ((TTraderRec*)0)->TraderAccount);
SAME_WIDTH(((TNewOrderRec*)0)->OrderType, ((TOrderTypeRec*)0)->Name);
SAME_WIDTH(((TNewOrderRec*)0)->Exchange, ((TContractRec*)0)->Exchange);
SAME_WIDTH(((TNewOrderRec*)0)->ContractName, ((TContractRec*)0)->ContractName);
SAME_WIDTH(((TNewOrderRec*)0)->ContractDate, ((TContractRec*)0)->ContractDate);
SAME_WIDTH(((TNewOrderRec*)0)->Price, ((TPriceDetailRec*)0)->Price);

static int FillOrderRecord(const TContractRec* contract, TNewOrderRec* order) {
  TPriceRec price;
  int32_t count = 0;
  int32_t i;
  memset(order, 0, sizeof *order);
  if (nqCountTraders(&count) == NQ_SUCCESS) {
    for (i = 0; i < count && order->TraderAccount[0] == '\0'; ++i) {
      TTraderRec trader;
      if (nqGetTrader(i, &trader) == NQ_SUCCESS && trader.Tradable == 'Y') {
        memcpy(order->TraderAccount, trader.TraderAccount, sizeof order->TraderAccount);
      }
    }
  }
  count = 0;
  if (nqCountOrderTypes(&count) == NQ_SUCCESS) {
    for (i = 0; i < count && order->OrderType[0] == '\0'; ++i) {
      TOrderTypeRec type;
      if (nqGetOrderType(i, &type) == NQ_SUCCESS && type.OrderTypeID == 2 && type.AutoCreated != 'Y' &&
          strcmp(type.Exchange, contract->Exchange) == 0) {
        memcpy(order->OrderType, type.Name, sizeof order->OrderType);
      }
    }
  }
  if (order->TraderAccount[0] == '\0' || order->OrderType[0] == '\0') {
    printf("no tradable account or limit order type: no order placed\n");
    return 0;
  }
  memcpy(order->Exchange, contract->Exchange, sizeof order->Exchange);
  memcpy(order->ContractName, contract->ContractName, sizeof order->ContractName);
  memcpy(order->ContractDate, contract->ContractDate, sizeof order->ContractDate);
  order->BuySell = 'B';
  if (nqGetPriceForContract(contract->Exchange, contract->ContractName, contract->ContractDate, &price) ==
          NQ_SUCCESS &&
      price.Prices[1].Price[0] != '\0') {
    memcpy(order->Price, price.Prices[1].Price, sizeof order->Price);
  } else {
    strcpy(order->Price, "100");
  }
  order->Lots = 2;
  strcpy(order->Reference, "demo");
  printf("placing: %s buy %d %s %s %s at %s for %s\n", order->OrderType, (int)order->Lots, order->Exchange,
         order->ContractName, order->ContractDate, order->Price, order->TraderAccount);
  return 1;
}

/* Places an order and waits until it is filled. */
static int PlaceOrder(const TContractRec* contract) {
  TNewOrderRec order;
  char orderID[11] = "";
  int waited;
  if (!FillOrderRecord(contract, &order)) return 0;
  if (!Step("nqAddOrder", nqAddOrder(&order, orderID))) return 0;
  printf("order ID: %s\n", orderID);
  for (waited = 0; waited < 150 && !orderFilled; ++waited) Pause(100);
  printf("order filled: %s\n", orderFilled ? "yes" : "no");
  return orderFilled;
}

/* The order's status as the order detail gives it (3 working, 5 cancelled, 7 part filled,
   8 filled, 10 amend pending), once it is one of `wanted`; -1 when it is not within 5 s. */
static int WaitForDetailStatus(const char* orderID, const int* wanted, int count, TOrderDetailRec* detail) {
  int waited;
  int k;
  for (waited = 0; waited < 50; ++waited) {
    if (nqGetOrderByID(orderID, detail, 0) == NQ_SUCCESS) {
      for (k = 0; k < count; ++k) {
        if (detail->Status == wanted[k]) return wanted[k];
      }
    }
    Pause(100);
  }
  return -1;
}

/* A second order, amended to 3 lots at once when it works and then cancelled; the host fills
   orders a second or two after they work, so either change may find it part filled. */
static int AmendAndCancel(const TContractRec* contract) {
  static const int open[] = {3, 7};
  static const int over[] = {5, 8};
  TNewOrderRec order;
  TAmendOrderRec amend;
  TOrderDetailRec detail;
  char orderID[11] = "";
  int32_t result;
  if (!FillOrderRecord(contract, &order)) return 0;
  if (!Step("nqAddOrder", nqAddOrder(&order, orderID))) return 0;
  printf("order ID: %s\n", orderID);
  if (WaitForDetailStatus(orderID, open, 2, &detail) < 0) {
    printf("order %s does not work\n", orderID);
    return 0;
  }
  memset(&amend, 0, sizeof amend);
  memcpy(amend.Price, detail.Price, sizeof amend.Price);
  amend.Lots = 3;
  memcpy(amend.TraderAccount, order.TraderAccount, sizeof amend.TraderAccount);
  strcpy(amend.Reference, "demo amended");
  printf("amending: %s to %d lots at %s\n", orderID, (int)amend.Lots, amend.Price);
  if (!Step("nqAmendOrder", nqAmendOrder(orderID, &amend))) return 0;
  if (WaitForDetailStatus(orderID, open, 2, &detail) < 0) {
    printf("order %s: no answer to the amendment\n", orderID);
    return 0;
  }
  printf("amended: %s %d lots at %s \"%s\"\n", detail.OrderID, (int)detail.Lots, detail.Price, detail.Reference);
  printf("cancelling: %s\n", orderID);
  result = nqCancelOrder(orderID);
  Step("nqCancelOrder", result);
  if (result != NQ_SUCCESS && result != NQ_ORDER_HELD_IN_QUEUE) return 0;
  switch (WaitForDetailStatus(orderID, over, 2, &detail)) {
    case 5: printf("order %s cancelled\n", orderID); return 1;
    case 8: printf("order %s filled before the cancel reached the host\n", orderID); return 1;
    default: printf("order %s: no answer to the cancel\n", orderID); return 0;
  }
}

/* The first three single-leg contracts get price subscriptions. */
static int SubscribeToFewContracts(TContractRec* chosen, int most) {
  int32_t count = 0;
  int taken = 0;
  int32_t i;
  if (nqCountContracts(&count) != NQ_SUCCESS) return 0;
  for (i = 0; i < count && taken < most; ++i) {
    TContractRec contract;
    if (nqGetContract(i, &contract) != NQ_SUCCESS || contract.NumberOfLegs != 1) continue;
    if (nqSubscribePrice(contract.Exchange, contract.ContractName, contract.ContractDate) != NQ_SUCCESS) continue;
    printf("subscribed: %s %s %s\n", contract.Exchange, contract.ContractName, contract.ContractDate);
    chosen[taken++] = contract;
  }
  return taken;
}

/* What the download delivered, through the exports. */
static void ListReferenceData(void) {
  int32_t count = 0;
  int32_t i;
  if (nqCountExchanges(&count) == NQ_SUCCESS) printf("exchanges: %d\n", (int)count);
  for (i = 0; i < count; ++i) {
    TExchangeRec exchange;
    if (nqGetExchange(i, &exchange) == NQ_SUCCESS) printf("  exchange %s\n", exchange.Name);
  }
  count = 0;
  if (nqCountCommodities(&count) == NQ_SUCCESS) printf("commodities: %d\n", (int)count);
  for (i = 0; i < count; ++i) {
    TCommodityRec commodity;
    if (nqGetCommodity(i, &commodity) == NQ_SUCCESS) {
      printf("  commodity %s %s currency %s tick %s\n", commodity.Exchange, commodity.Name, commodity.Currency,
             commodity.TickSize);
    }
  }
  count = 0;
  if (nqCountContracts(&count) == NQ_SUCCESS) printf("contracts: %d\n", (int)count);
  for (i = 0; i < count; ++i) {
    TContractRec contract;
    if (nqGetContract(i, &contract) == NQ_SUCCESS) {
      printf("  contract %s %s %s expiry %s legs %d\n", contract.Exchange, contract.ContractName,
             contract.ContractDate, contract.ExpiryDate, (int)contract.NumberOfLegs);
    }
  }
  count = 0;
  if (nqCountTraders(&count) == NQ_SUCCESS) printf("accounts: %d\n", (int)count);
  for (i = 0; i < count; ++i) {
    TTraderRec trader;
    if (nqGetTrader(i, &trader) == NQ_SUCCESS) {
      printf("  account %s back office %s tradable %c\n", trader.TraderAccount, trader.BackOfficeID, trader.Tradable);
    }
  }
}

static int Step(const char* name, int32_t result) {
  printf("%s: %d (%s)\n", name, (int)result, nqGetErrorMessage(result));
  return result == NQ_SUCCESS;
}

int main(int argc, char** argv) {
  const char* caFile = NULL;
  if (argc > 2 && strcmp(argv[1], "--tls") == 0) {
    caFile = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) {
    fprintf(stderr, "usage: demo_session [--tls CA_FILE] HOST_PORT PRICE_PORT USER [DATA_FOLDER]\n");
    return 2;
  }
  const char* password = getenv("RAZADUR_DEMO_PASSWORD");
  TLogonRec logon;
  int waited = 0;
  int ok;
  if (argc > 4) nqSetClientPath(argv[4]);
  ok = Step("nqInitialise", nqInitialise('T', NQ_INTERFACE_VERSION, "DEMO", "1.0", "", 0));
  ok = ok && Step("nqRegisterLinkStateCallback host",
                  nqRegisterLinkStateCallback(nqHostLinkStateChange, (nqCallbackProcedure)OnHostLink));
  ok = ok && Step("nqRegisterLinkStateCallback price",
                  nqRegisterLinkStateCallback(nqPriceStateChange, (nqCallbackProcedure)OnPriceLink));
  ok = ok && Step("nqRegisterCallback logon status", nqRegisterCallback(nqLogonStatus, OnLogonStatus));
  ok = ok && Step("nqRegisterCallback forced logout", nqRegisterCallback(nqForcedLogout, OnForcedLogout));
  ok = ok && Step("nqRegisterCallback download complete",
                  nqRegisterCallback(nqDataDLComplete, OnDownloadComplete));
  ok = ok && Step("nqRegisterPriceCallback",
                  nqRegisterPriceCallback(nqPriceUpdate, (nqCallbackProcedure)OnPriceUpdate));
  ok = ok && Step("nqRegisterOrderCallback", nqRegisterOrderCallback(nqOrder, (nqCallbackProcedure)OnOrder));
  ok = ok && Step("nqRegisterFillCallback", nqRegisterFillCallback(nqFill, (nqCallbackProcedure)OnFill));
  ok = ok && Step("nqSetHostAddress", nqSetHostAddress("127.0.0.1", argv[1]));
  ok = ok && Step("nqSetPriceAddress", nqSetPriceAddress("127.0.0.1", argv[2]));
  if (caFile != NULL) {
    ok = ok && Step("nqSetSSL", nqSetSSL('Y'));
    ok = ok && Step("nqSetPDDSSL", nqSetPDDSSL('Y'));
    ok = ok && Step("nqSetSSLCertificateName", nqSetSSLCertificateName(caFile));
    ok = ok && Step("nqSetPDDSSLCertificateName", nqSetPDDSSLCertificateName(caFile));
  }
  ok = ok && Step("nqReady", nqReady());
  memset(&logon, 0, sizeof logon);
  strncpy(logon.UserName, argv[3], sizeof logon.UserName - 1);
  strncpy(logon.Password, password != NULL ? password : "", sizeof logon.Password - 1);
  /* A full download only when the saved files cannot be used. */
  logon.FullDownload = 'N';
  logon.ClientReport = 'N';
  if (ok) {
    /* The first handshake reply brings the key; until then the logon is refused with 18. */
    int32_t result = NQ_NOT_CONNECTED;
    for (waited = 0; waited < 100 && result == NQ_NOT_CONNECTED; ++waited) {
      result = nqLogOn(&logon);
      if (result == NQ_NOT_CONNECTED) Pause(100);
    }
    ok = Step("nqLogOn", result);
  }
  memset(&logon, 0, sizeof logon);
  for (waited = 0; ok && waited < 100 && loggedOnStatus < 0; ++waited) Pause(100);
  if (ok) printf("nqDOMEnabled: %d\n", (int)nqDOMEnabled());
  for (waited = 0; ok && waited < 300 && !downloadComplete; ++waited) Pause(100);
  if (ok && downloadComplete) ListReferenceData();
  if (ok && downloadComplete) {
    TContractRec chosen[3];
    const int subscribed = SubscribeToFewContracts(chosen, 3);
    int k;
    /* Prices stream once the price link is up and the requests have gone. */
    for (waited = 0; subscribed > 0 && waited < 100 && pricesPrinted < 6; ++waited) Pause(100);
    printf("prices received: %d\n", (int)pricesPrinted);
    ok = subscribed > 0 && pricesPrinted > 0;
    ok = ok && PlaceOrder(&chosen[0]);
    ok = ok && AmendAndCancel(&chosen[0]);
    for (k = 0; k < subscribed; ++k) {
      Step("nqUnsubscribePrice", nqUnsubscribePrice(chosen[k].Exchange, chosen[k].ContractName, chosen[k].ContractDate));
    }
  }
  Step("nqLogOff", nqLogOff());
  return ok && loggedOnStatus == 1 && downloadComplete ? 0 : 1;
}
