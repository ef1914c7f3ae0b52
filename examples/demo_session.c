/* The demo session against the simulated host and price feed: initialise, register the
   callbacks, set the addresses, ready, log on, wait for the reference download, list what it
   delivered (exchanges, commodities, contracts, accounts), subscribe to the prices of a few
   contracts and print them as they arrive, log off. The data files it saves let the next run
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
    for (k = 0; k < subscribed; ++k) {
      Step("nqUnsubscribePrice", nqUnsubscribePrice(chosen[k].Exchange, chosen[k].ContractName, chosen[k].ContractDate));
    }
    ok = subscribed > 0 && pricesPrinted > 0;
  }
  Step("nqLogOff", nqLogOff());
  return ok && loggedOnStatus == 1 && downloadComplete ? 0 : 1;
}
