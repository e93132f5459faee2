// The host stand-in's options in one table: each one's name, value, environment
// variable, whether the command line and the C entry point take it, and its help line.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "frame/setup.h"

namespace kx {

// What an option's value is, for the usage text and for completing it in a shell.
enum class OptionValue {
  None,     // a flag: --help
  Folder,   // a host folder: --root DIR
  File,     // a host file: --answers FILE
  Backend,  // one of the backends' names
  Text,     // anything else: a Windows path, a name, a text
};

// Where an option can be given. Every one with a variable is also read from the
// environment when neither the command line nor the host gave it.
enum OptionUse : unsigned {
  kCommandLine = 1,  // kardonex --NAME
  kLibrary = 2,      // kx_set_option("NAME", ...)
};

struct OptionSpec {
  const char* name;      // without its dashes
  char shortName;        // 0 when it has none
  const char* metavar;   // the value's name in the usage text; "" for a flag
  const char* variable;  // the environment variable; "" for none
  unsigned use;          // OptionUse bits; 0 for a variable alone
  OptionValue value;
  std::string HostOptions::*field;  // where the value goes; null when the caller acts on it
  const char* help;                 // lines after the first are indented under it
};

// Every option and variable of the host stand-in, in the order the usage text shows them.
std::span<const OptionSpec> optionTable();

// The entry of that name (without dashes), or null.
const OptionSpec* findOption(std::string_view name);

}  // namespace kx
