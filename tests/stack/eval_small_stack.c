/* kx_eval on a thread with a small stack, as a host with many worker threads runs it:
   deeply nested input is refused as a usage error instead of overflowing the stack. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kardonex.h"

/* The sanitizers' own bookkeeping makes every frame several times larger; the stack
   they get is larger by as much, so the test still measures our own depth. */
#if defined(__SANITIZE_ADDRESS__)
#define STACK_SCALE 4
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACK_SCALE 4
#endif
#endif
#ifndef STACK_SCALE
#define STACK_SCALE 1
#endif

struct job {
  const char* expression;
  int status;
  char result[256];
};

static void* run(void* arg) {
  struct job* j = arg;
  j->status = kx_eval(j->expression, j->result, sizeof j->result);
  return NULL;
}

/* n opening braces, then n closing ones: n nested arrays. */
static char* nested(size_t n, char open, char close) {
  char* s = malloc(2 * n + 1);
  memset(s, open, n);
  memset(s + n, close, n);
  s[2 * n] = 0;
  return s;
}

static int check(const char* what, const char* expression, int want) {
  struct job j = {expression, -1, ""};
  pthread_attr_t attr;
  pthread_t t;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024 * STACK_SCALE);
  if (pthread_create(&t, &attr, run, &j) != 0) {
    fprintf(stderr, "%s: no thread\n", what);
    return 1;
  }
  pthread_join(t, NULL);
  pthread_attr_destroy(&attr);
  if (j.status != want) {
    fprintf(stderr, "%s: status %d, want %d (%s)\n", what, j.status, want, j.result);
    return 1;
  }
  return 0;
}

static char* calls(size_t n) {
  char* s = malloc(n * 10 + 8);
  char* p = s;
  for (size_t i = 0; i < n; ++i) p += sprintf(p, "FI_FIRMA(");
  p += sprintf(p, "\"a\"");
  for (size_t i = 0; i < n; ++i) *p++ = ')';
  *p = 0;
  return s;
}

int main(int argc, char** argv) {
  char root[] = "/tmp/kx-stack-XXXXXX";
  if (!mkdtemp(root) || kx_set_option("root", root) != 0 || kx_set_option("user", "tester") != 0) {
    fprintf(stderr, "cannot set up a machine root\n");
    return 1;
  }
  int failed = 0;
  char* deep = nested(13000, '{', '}');
  char* limit = nested(64, '{', '}');
  char* past = nested(65, '{', '}');
  /* FI_FIRMA(FI_FIRMA(...("a")...)): the nesting of calls counts as well */
  char* call = calls(500);
  char* calls64 = calls(63); /* with the text inside: 64 levels */

  failed += check("13000 nested arrays", deep, 2);
  failed += check("64 nested arrays", limit, 0);
  failed += check("65 nested arrays", past, 2);
  failed += check("500 nested calls", call, 2);
  failed += check("63 nested calls around a text", calls64, 0);
  failed += check("an ordinary call", "{FI_FIRMA(), {1, \"a\"}, .T.}", 0);
  free(deep);
  free(limit);
  free(past);
  free(call);
  free(calls64);
  char cmd[64];
  snprintf(cmd, sizeof cmd, "rm -rf %s", root);
  if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", root);
  (void)argc;
  (void)argv;
  return failed ? 1 : 0;
}
