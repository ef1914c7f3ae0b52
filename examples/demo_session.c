/* The demo session: initialise the library, print its build version, shut down. */
#include <stdio.h>

#include "razadur.h"

int main(void) {
  char version[256] = "";
  int32_t result = nqInitialise('T', NQ_INTERFACE_VERSION, "DEMO", "1.0", "", 1);
  printf("nqInitialise: %d (%s)\n", (int)result, nqGetErrorMessage(result));
  if (result != NQ_SUCCESS) return 1;
  result = nqGetAPIBuildVersion(version);
  printf("build version: %s\n", version);
  return result == NQ_SUCCESS ? 0 : 1;
}
