/* A C host that loads libkardonexs and makes one call, kx_eval("NIL"): what a program
   that uses the library pays for its first answer. */
#include <string.h>

#include "kardonex.h"

int main(void) {
  char result[16];
  return kx_eval("NIL", result, sizeof result) == KX_OK && strcmp(result, "NIL") == 0 ? 0 : 1;
}
