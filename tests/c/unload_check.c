/* Loads libRAZADUR.so by path, runs sessions with caller threads busy, and unloads it, several
   times over: every cycle must end cleanly (sanitizer builds check the rest). */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "razadur.h"

typedef int32_t (*InitialiseProc)(char, const char*, const char*, const char*, const char*, uint8_t);
typedef int32_t (*NoArgumentProc)(void);
typedef const char* (*ErrorMessageProc)(int32_t);
typedef void (*LogStringProc)(const char*);
typedef int32_t (*RegisterProc)(int32_t, nqCallbackProcedure);

static void NQ_CALL Notified(void) {}
static void NQ_CALL LinkStateChanged(const void* record) { (void)record; }

/* Both pointers go stale at dlclose, so main looks them up again in each cycle before it starts
   the threads that call through them. */
static ErrorMessageProc errorMessage;
static LogStringProc logString;

/* Hands any result other than NULL back through pthread_join to mean failure. A thread whose
   message text is wrong stops at once, and main sees it when it joins. */
static void* Caller(void* unused) {
  int i;
  (void)unused;
  for (i = 0; i < 200; ++i) {
    if (strcmp(errorMessage(NQ_SUCCESS), "Success") != 0) return (void*)1;
    logString("caller thread");
  }
  return NULL;
}

int main(int argc, char** argv) {
  int cycle;
  if (argc < 2) return 2;
  for (cycle = 0; cycle < 5; ++cycle) {
    pthread_t threads[3];
    int t, failed = 0;
    /* RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
       and not a later call. RTLD_LOCAL keeps its names out of the global scope, hence the dlsym
       lookups. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
      fprintf(stderr, "dlopen: %s\n", dlerror());
      return 1;
    }
    InitialiseProc initialise = (InitialiseProc)dlsym(library, "nqInitialise");
    NoArgumentProc ready = (NoArgumentProc)dlsym(library, "nqReady");
    errorMessage = (ErrorMessageProc)dlsym(library, "nqGetErrorMessage");
    logString = (LogStringProc)dlsym(library, "nqLogString");
    RegisterProc registerCallback = (RegisterProc)dlsym(library, "nqRegisterCallback");
    RegisterProc registerLinkState = (RegisterProc)dlsym(library, "nqRegisterLinkStateCallback");
    if (!initialise || !ready || !errorMessage || !logString || !registerCallback ||
        !registerLinkState) {
      return 1;
    }
    if (initialise('T', NQ_INTERFACE_VERSION, "UNLOAD", "1", "", 1) != NQ_SUCCESS) return 1;
    /* The threads start between the two initialise calls, so the second call, both ready calls and
       the registrations can overlap with theirs. */
    for (t = 0; t < 3; ++t) pthread_create(&threads[t], NULL, Caller, NULL);
    if (initialise('C', NQ_INTERFACE_VERSION, "UNLOAD", "1", "", 1) != NQ_SUCCESS) failed = 1;
    if (ready() != NQ_CALLBACKS_NOT_SET) failed = 1;
    registerCallback(nqLogonStatus, Notified);
    registerCallback(nqForcedLogout, Notified);
    registerLinkState(nqHostLinkStateChange, (nqCallbackProcedure)LinkStateChanged);
    /* With the three callbacks registered the answer changes from NQ_CALLBACKS_NOT_SET to
       NQ_UNEXPECTED_ERROR, which shows that the registrations were taken. */
    if (ready() != NQ_UNEXPECTED_ERROR) failed = 1;
    /* Failures are gathered in a flag and not returned at once, because each thread must be joined
       before dlclose: one still inside the library would lose the code it is running. */
    for (t = 0; t < 3; ++t) {
      void* result = NULL;
      pthread_join(threads[t], &result);
      if (result != NULL) failed = 1;
    }
    if (failed) return 1;
    dlclose(library);
  }
  return 0;
}
