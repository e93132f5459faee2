/* Compiled as C so that the public header is known to be plain C; the entry points
   themselves live in c_api.cpp. */
#include "kardonex.h"
