// INI reading over inih: the file's text comes through the fs layer (Windows path,
// code page 1250) and inih parses it from memory.
#include "platform/host/ini.h"

#include <ini.h>

#include "platform/fs/fs.h"
#include "platform/fs/volume.h"
#include "platform/host/host.h"
#include "runtime/text.h"

namespace kx::host {
namespace {

struct Lookup {
  std::string section;  // upper case
  std::string key;      // upper case
  std::optional<std::string> found;
};

int onEntry(void* user, const char* section, const char* name, const char* value) {
  auto* l = static_cast<Lookup*>(user);
  if (!l->found && txt::upper(section) == l->section && txt::upper(name) == l->key)
    l->found = value ? value : "";
  return 1;
}

}  // namespace

std::optional<std::string> iniValue(const std::string& text, const std::string& section,
                                    const std::string& key) {
  Lookup l{txt::upper(txt::alltrim(section)), txt::upper(txt::alltrim(key)), std::nullopt};
  // inih reports the first bad line but reads on; what it could read is kept.
  ini_parse_string(text.c_str(), onEntry, &l);
  return l.found;
}

std::optional<std::string> readSettingsFile(const std::string& winPath) {
  // The size is asked first, so a huge file is never read into memory; one that grew
  // in between is caught after the read.
  fs::Stat st;
  if (fs::stat(winPath, &st) != 0 || st.folder) return std::nullopt;
  bool tooBig = st.size > static_cast<double>(kSettingsFileLimit);
  std::optional<std::string> text;
  if (!tooBig) {
    text = fs::readText(winPath);
    tooBig = text && txt::len(*text) > kSettingsFileLimit;  // one byte a character on disk
  }
  if (!tooBig) return text;
  call("C__GRESKA",
       {Value("Datoteka " + winPath + " je veća od " + std::to_string(kSettingsFileLimit / 1024) +
              " KB,;a ta datoteka nikad nije tolika: nije pročitana ni menjana.; ;"
              "Proverite je ili je obrišite, pa ponovo startujte program.; "),
        Value("Datoteka je prevelika"), Value(13), Value("V")});
  return std::nullopt;
}

std::optional<std::string> iniFileValue(const std::string& winPath, const std::string& section,
                                        const std::string& key) {
  auto text = readSettingsFile(winPath);
  if (!text) return std::nullopt;
  return iniValue(*text, section, key);
}

}  // namespace kx::host
