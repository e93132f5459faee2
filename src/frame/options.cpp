// The table of the host stand-in's options. The usage text, the C entry point's
// kx_set_option and the environment are read from it; the shell completion, the
// manual page and ./kx are held to it by tests.
#include "frame/options.h"

namespace kx {
namespace {

// Holds one constant table of options and two ways to read it: the whole span in order, or a
// single entry by name. Each entry pairs an option's spellings with a pointer to the HostOptions
// member that takes its value, so a caller can store a value without a branch for each option. The
// table has static storage, so the spans and pointers handed out stay valid while the program
// runs.
constexpr unsigned kBoth = kCommandLine | kLibrary;
using V = OptionValue;
using H = HostOptions;

// An entry with a null field stores nothing by itself, and one with an empty variable is passed
// over when the environment is read. kBoth is 1 | 2 = 3, so a test of either use bit succeeds; a
// use of 0, as for qt-module, fails both.
const OptionSpec kOptions[] = {
    {"root", 0, "DIR", "KARDONEX_ROOT", kBoth, V::Folder, &H::root,
     "the machine root (drives/, unc/)\n($XDG_DATA_HOME/kardonex)"},
    {"base", 0, "PATH", "KARDONEX_BASE", kBoth, V::Text, &H::base,
     "the base folder, Windows form (C:\\KARDONEX)"},
    {"exe-folder", 0, "PATH", "KARDONEX_EXE_FOLDER", kBoth, V::Text, &H::exeFolder,
     "the running program's folder (the base folder)"},
    {"user", 0, "NAME", "KARDONEX_USER", kBoth, V::Text, &H::user,
     "the Windows user name (the login name)"},
    {"computer", 0, "NAME", "KARDONEX_COMPUTERNAME", kBoth, V::Text, &H::computer,
     "this computer's name (the host name)"},
    {"data-folder", 0, "PATH", "KARDONEX_DATA_FOLDER", kBoth, V::Text, &H::dataFolder,
     "what GDE_SAM returns"},
    {"marker", 0, "TEXT", "KARDONEX_MARKER", kBoth, V::Text, &H::marker,
     "web and e-mail in the server's marker file"},
    {"ui", 0, "BACKEND", "KARDONEX_UI", kBoth, V::Backend, &H::ui,
     "the backend (tty on a terminal, qt on a display\nwithout one, else script)"},
    {"answers", 0, "FILE", "KARDONEX_ANSWERS", kBoth, V::File, &H::answers,
     "answers for the script backend (standard input)"},
    {"snapshot", 0, "DIR", "KARDONEX_SNAPSHOT", kCommandLine, V::Folder, &H::snapshot,
     "the qt backend saves a PNG of every window there"},
    {"set", 0, "NAME=EXPR", "", kCommandLine, V::Text, nullptr,
     "declare a host public variable first"},
    {"verbose", 'v', "", "", kCommandLine, V::None, nullptr,
     "the command's decisions on standard error, as\nthey are taken"},
    {"json", 0, "", "", kCommandLine, V::None, nullptr,
     "status, log, users: JSON instead of lines"},
    {"repair", 0, "", "", kCommandLine, V::None, nullptr, "doctor: do the library's own repairs"},
    {"yes", 0, "", "", kCommandLine, V::None, nullptr,
     "doctor --repair: also reset an active address\nthat is gone to the zero data folder"},
    {"lines", 'n', "N", "", kCommandLine, V::Text, nullptr, "log: the last N entries (20)"},
    {"help", 'h', "", "", kCommandLine, V::None, nullptr, "this text"},
    {"version", 'V', "", "", kCommandLine, V::None, nullptr, "the program's version"},
    {"resources", 0, "DIR", "KARDONEX_RESOURCES", kLibrary, V::Folder, &H::resources,
     "the folder of the window's bitmaps (share/kardonex as installed)"},
    {"qt-module", 0, "FILE", "KARDONEX_QT_MODULE", 0, V::File, &H::qtModule,
     "the absolute path of the qt backend's module (as installed)"},
    {"qt-answers", 0, "FILE", "KARDONEX_QT_ANSWERS", 0, V::File, &H::qtAnswers,
     "answers that the qt backend plays as clicks and keys"},
    {"ads-client", 0, "FILE", "KARDONEX_ADS_CLIENT", kLibrary, V::File, &H::adsClient,
     "the absolute path of the server client library to load"},
};

}  // namespace

std::span<const OptionSpec> optionTable() { return kOptions; }

// Compares the whole name and minds case, so "Root" or the short "v" finds nothing. The use bits
// are not looked at: "snapshot" is found although it lacks kLibrary, so a caller has to test them
// itself.
const OptionSpec* findOption(std::string_view name) {
  // Taken by reference because the address returned must be that of the table's own entry, not of
  // a loop copy.
  for (const auto& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace kx
