/* The C entry point of libkardonexs for hosts in other languages: settings of the
   host stand-in, and expressions evaluated in the host program's own syntax. */
#ifndef KARDONEX_H
#define KARDONEX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets one option of the host stand-in before the first call, by the host program's
   option name without dashes: "root", "base", "exe-folder", "user", "computer",
   "data-folder", "answers" (a file of answers for the script backend).
   Returns 0, or 2 for an unknown option or a value that cannot be used. */
int kx_set_option(const char* name, const char* value);

/* Evaluates one expression ("FI_SERVER_PARSIRAJ(\"GODINA\")", "DB_adresa := \"C:\\X\"")
   and writes its result in literal form, zero-terminated and cut to size, into
   result (which may be NULL). Returns 0 done, 3 the program ended (result holds why),
   2 a bad expression or unknown procedure (result holds why), 1 anything else. */
int kx_eval(const char* expression, char* result, size_t size);

#ifdef __cplusplus
}
#endif

#endif
