// Reading one key of a settings file in the suite's INI form, as INI_READ does:
// sections and keys ignore case, the first occurrence of a key wins.
#pragma once

#include <optional>
#include <string>

namespace kx::host {

// The small settings files (SERVER.NET, server.net, kardonex.ini, ADS.INI, servers.ini)
// never come near this size; a file past it is not one of ours and is not read.
constexpr size_t kSettingsFileLimit = 64 * 1024;

// A settings file read whole (code page 1250 on disk), as fs::readText does; nullopt when
// it is missing or cannot be read. One past the limit is refused with an error box that
// names it, and also comes back as nullopt: nothing is taken from it, and no caller
// rewrites it because of that.
std::optional<std::string> readSettingsFile(const std::string& winPath);

// The value of `key` in `section` of an INI text (UTF-8); nullopt when absent.
std::optional<std::string> iniValue(const std::string& text, const std::string& section,
                                    const std::string& key);

// The same for a file named by its Windows path, read in code page 1250; nullopt
// when the file or the key is missing.
std::optional<std::string> iniFileValue(const std::string& winPath, const std::string& section,
                                        const std::string& key);

}  // namespace kx::host
