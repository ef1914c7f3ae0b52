/* Compiled as C against razadur.h alone and linked to libRAZADUR.so: initialises, reads every
   result-code text and shuts down. */
#include <stdio.h>
#include <string.h>

#include "razadur.h"

int main(void) {
  int code;
  int32_t result = nqInitialise('T', NQ_INTERFACE_VERSION, "CCHECK", "1", "", 1);
  if (result != NQ_SUCCESS) {
    fprintf(stderr, "nqInitialise returned %d\n", (int)result);
    return 1;
  }
  for (code = -1; code <= 100; ++code) {
    const char* text = nqGetErrorMessage(code);
    if (text == NULL || text[0] == '\0') {
      fprintf(stderr, "no text for %d\n", code);
      return 1;
    }
  }
  if (strcmp(nqGetErrorMessage(NQ_UNEXPECTED_ERROR), "Unexpected Error trapped - Routine aborted") != 0) {
    return 1;
  }
  return 0;
}
