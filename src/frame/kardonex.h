/* The C entry points of libkardonexs for hosts in other languages: settings of the
   host stand-in, expressions in the host program's own syntax, and typed calls.

   Threads: every entry point may be called from any thread. Calls that run the
   library (kx_set_option, kx_eval, kx_call) are serialised by one lock: one runs at a
   time, the others wait. The library keeps process-wide state (the public variables),
   so calls from several threads see one another's effects. The kx_value functions
   touch only the value given; a value is not to be used by two threads at once. */
#ifndef KARDONEX_H
#define KARDONEX_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The statuses of kx_eval and kx_call. */
enum {
  KX_OK = 0,       /* done */
  KX_FAILED = 1,   /* anything else: the text says what */
  KX_USAGE = 2,    /* a bad expression or an unknown procedure */
  KX_ENDED = 3,    /* the program ended during the call: the text says why */
  KX_TOO_SMALL = 4 /* kx_eval only: done, but the result did not fit the buffer */
};

/* The library's version, "MAJOR.MINOR.PATCH"; the text is the library's, never freed. */
const char* kx_version(void);

/* Sets one option of the host stand-in before the first call, by the host program's
   option name without dashes: "root", "base", "exe-folder", "user", "computer",
   "data-folder", "marker", "ui", "answers" (a file of answers for the script backend),
   "resources", "ads-client". "ui" chooses the backend that shows the dialogs:
   "script" (the default: a transcript on standard output, answers from the answers
   file or standard input), "tty" (full-screen on the terminal) or "qt"; a backend that
   cannot be used here makes the first call fail with status 1 and the reason.
   Returns 0, or 2 for an unknown option or a value that cannot be used (a user name
   that cannot name a folder, an unknown backend, an answers file that cannot be read). */
int kx_set_option(const char* name, const char* value);

/* Evaluates one expression ("FI_SERVER_PARSIRAJ(\"GODINA\")", "DB_adresa := \"C:\\X\"")
   and writes its result in literal form into result, as snprintf does: at most size
   bytes, always zero-terminated when size > 0, and cut only between two UTF-8
   characters. result may be NULL when size is 0. Returns 0 done, 4 done but the
   result did not fit (kx_last_size tells the size needed), 3 the program ended
   (result holds why), 2 a bad expression or unknown procedure (result holds why),
   1 anything else. A reason that does not fit is cut and keeps its status. */
int kx_eval(const char* expression, char* result, size_t size);

/* What the next start would decide, as `kardonex status --json` prints it: one JSON
   object, written into result as kx_eval writes its result. It writes no file, makes no
   folder (not even the machine root), opens no session and shows nothing. *next_start
   (when not NULL) gets 0 when the start would go through with no box, 1 when it would
   fall back, make, rebuild or upgrade something, 3 when it would stop. Returns 0 done,
   4 done but the text did not fit (kx_last_size tells the size needed), 1 a failure. */
int kx_status_json(char* result, size_t size, int* next_start);

/* The size, terminating zero included, that the last kx_eval or kx_status_json of this
   thread needed for its whole text (what snprintf would return, plus one). */
size_t kx_last_size(void);

/* Typed values, so that any text (both quote characters included) can pass. Every
   value made here or given by kx_call is the caller's, to be released with kx_free;
   kx_free(NULL) does nothing. Making a value never fails short of memory (NULL). */
typedef struct kx_value kx_value;

enum {
  KX_NIL = 0,
  KX_TEXT = 1,
  KX_NUMBER = 2,
  KX_LOGICAL = 3,
  KX_DATE = 4,
  KX_ARRAY = 5,
  KX_OBJECT = 6,
  KX_BLOCK = 7
};

kx_value* kx_nil(void);
kx_value* kx_text(const char* utf8); /* NULL gives the empty text */
kx_value* kx_number(double n);
kx_value* kx_logical(int b);
/* An array of copies of the n items (the items stay the caller's). A NULL item is NIL. */
kx_value* kx_array(size_t n, kx_value* const* items);

/* Calls the procedure of that name (in any case) with argc positional arguments; a
   NULL argument is NIL. An argument the procedure changes by reference is changed in
   argv[i]. *result (when result is not NULL) gets a new value: the procedure's
   result for 0, the reason as a text for 1, 2 (unknown procedure) and 3 (the program
   ended). Returns 0, 1, 2 or 3 as kx_eval does. */
int kx_call(const char* name, size_t argc, kx_value* const* argv, kx_value** result);

/* Readers that never fail: a value of another kind (or NULL) reads as NIL does: the
   empty text, 0, false, or an array of no items. */
int kx_kind(const kx_value* v);
/* The text, valid as long as the value lives unchanged. */
const char* kx_as_text(const kx_value* v);
double kx_as_number(const kx_value* v);
int kx_as_logical(const kx_value* v);
/* A date as year, month and day (any pointer may be NULL): 1 for a date, 0 for anything
   else and for the empty date, which reads as 0, 0, 0. */
int kx_as_date(const kx_value* v, int* year, int* month, int* day);
size_t kx_array_size(const kx_value* v);
/* Item i (from 0) of an array, owned by the array: not to be freed; NULL past the end. */
const kx_value* kx_array_item(const kx_value* v, size_t i);
void kx_free(kx_value* v);

/* Reads a public variable by name (in any case) as a typed value: *result (when not
   NULL) gets a new value for 0, the reason as a text otherwise. Returns 0, 2 when no
   public of that name exists, 1 when the library could not start. */
int kx_get_public(const char* name, kx_value** result);

#ifdef __cplusplus
}
#endif

#endif
