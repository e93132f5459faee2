// Reading one key of a settings file in the suite's INI form, as INI_READ does:
// sections and keys ignore case, the first occurrence of a key wins.
#pragma once

#include <optional>
#include <string>

namespace kx::host {

// The value of `key` in `section` of an INI text (UTF-8); nullopt when absent.
std::optional<std::string> iniValue(const std::string& text, const std::string& section,
                                    const std::string& key);

// The same for a file named by its Windows path, read in code page 1250; nullopt
// when the file or the key is missing.
std::optional<std::string> iniFileValue(const std::string& winPath, const std::string& section,
                                        const std::string& key);

}  // namespace kx::host
