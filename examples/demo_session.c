/* The demo session against the simulated host and price feed: initialise, register the
   callbacks, set the addresses, ready, log on, print the callbacks as they arrive, log off.

     demo_session HOST_PORT PRICE_PORT USER

   The password is read from the environment variable RAZADUR_DEMO_PASSWORD. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "razadur.h"

static volatile int loggedOnStatus = -1;

static void Pause(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}

static void NQ_CALL OnHostLink(const void* record) {
  const nqLinkStateCallbackRecord* link = (const nqLinkStateCallbackRecord*)record;
  printf("callback: host link %d -> %d\n", link->PreviousState, link->NewState);
}

static void NQ_CALL OnPriceLink(const void* record) {
  const nqLinkStateCallbackRecord* link = (const nqLinkStateCallbackRecord*)record;
  printf("callback: price link %d -> %d\n", link->PreviousState, link->NewState);
}

static void NQ_CALL OnLogonStatus(void) {
  TLogonStatusRec status;
  memset(&status, 0, sizeof status);
  nqGetLogonStatus(&status);
  printf("callback: logon status %d \"%s\" account \"%s\" user \"%s\"\n", status.Status,
         status.StatusText, status.TraderAccount, status.UserName);
  loggedOnStatus = status.Status;
}

static void NQ_CALL OnForcedLogout(void) { printf("callback: forced logout\n"); }

static void NQ_CALL OnDownloadComplete(void) { printf("callback: download complete\n"); }

static int Step(const char* name, int32_t result) {
  printf("%s: %d (%s)\n", name, (int)result, nqGetErrorMessage(result));
  return result == NQ_SUCCESS;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: demo_session HOST_PORT PRICE_PORT USER\n");
    return 2;
  }
  const char* password = getenv("RAZADUR_DEMO_PASSWORD");
  TLogonRec logon;
  int waited = 0;
  int ok = Step("nqInitialise", nqInitialise('T', NQ_INTERFACE_VERSION, "DEMO", "1.0", "", 1));
  ok = ok && Step("nqRegisterLinkStateCallback host",
                  nqRegisterLinkStateCallback(nqHostLinkStateChange, (nqCallbackProcedure)OnHostLink));
  ok = ok && Step("nqRegisterLinkStateCallback price",
                  nqRegisterLinkStateCallback(nqPriceStateChange, (nqCallbackProcedure)OnPriceLink));
  ok = ok && Step("nqRegisterCallback logon status", nqRegisterCallback(nqLogonStatus, OnLogonStatus));
  ok = ok && Step("nqRegisterCallback forced logout", nqRegisterCallback(nqForcedLogout, OnForcedLogout));
  ok = ok && Step("nqRegisterCallback download complete",
                  nqRegisterCallback(nqDataDLComplete, OnDownloadComplete));
  ok = ok && Step("nqSetHostAddress", nqSetHostAddress("127.0.0.1", argv[1]));
  ok = ok && Step("nqSetPriceAddress", nqSetPriceAddress("127.0.0.1", argv[2]));
  ok = ok && Step("nqReady", nqReady());
  memset(&logon, 0, sizeof logon);
  strncpy(logon.UserName, argv[3], sizeof logon.UserName - 1);
  strncpy(logon.Password, password != NULL ? password : "", sizeof logon.Password - 1);
  logon.FullDownload = 'Y';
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
  Step("nqLogOff", nqLogOff());
  return ok && loggedOnStatus == 1 ? 0 : 1;
}
