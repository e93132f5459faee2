/* A host program in C: sets the options of the host stand-in, evaluates an expression
   into a buffer that may be too small, and makes a typed call with a text that no
   expression literal can hold. Exit 0 when every answer is the expected one. */
#include <kardonex/kardonex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int check(int ok, const char* what) {
  if (!ok) fprintf(stderr, "host: %s\n", what);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: host MACHINE_ROOT\n");
    return 2;
  }
  int bad = 0;
  bad += check(kx_set_option("root", argv[1]) == 0, "the machine root is refused");
  bad += check(kx_set_option("user", "host") == 0, "the user is refused");
  bad += check(kx_set_option("computer", "PC7") == 0, "the computer is refused");

  char small[4];
  int status = kx_eval("NETNAME()", small, sizeof small);
  bad += check(status == KX_TOO_SMALL && strcmp(small, "\"PC") == 0, "a cut result");
  size_t need = kx_last_size();
  char* whole = malloc(need);
  status = kx_eval("NETNAME()", whole, need);
  bad += check(status == KX_OK && strcmp(whole, "\"PC7\"") == 0, "the whole result");
  free(whole);

  kx_value* args[2] = {kx_text("C:\\it's \"no\" folder"), kx_logical(0)};
  kx_value* result = NULL;
  status = kx_call("POSTOJI_LI_FOLDER", 2, args, &result);
  /* 1: the folder is not there; the name reached the library whole */
  bad += check(status == KX_OK && kx_kind(result) == KX_NUMBER && kx_as_number(result) == 1,
               "a typed call");
  kx_free(result);
  kx_free(args[0]);
  kx_free(args[1]);

  status = kx_call("NO_SUCH_PROCEDURE", 0, NULL, &result);
  bad += check(status == KX_USAGE && strstr(kx_as_text(result), "NO_SUCH_PROCEDURE") != NULL,
               "an unknown procedure");
  kx_free(result);
  if (!bad) printf("host: all answers as expected\n");
  return bad ? 1 : 0;
}
