#pragma once
// The application's user defaults, headless: values set by the application, and
// registered defaults that answer for keys without a value and are never stored. Both
// live for the process; nothing is written to disk.
//
// Thread contract: main thread only.
#include <optional>
#include <string>

namespace Platform::UserDefaults {

// The value set for the key, else the registered default; nothing without either.
std::optional<std::string> GetString(const std::string& key);
// Whether a value was set for the key (registered defaults do not count).
bool HasValue(const std::string& key);
void SetString(const std::string& key, const std::string& value);
void RegisterDefault(const std::string& key, const std::string& value);
// Tests: forget everything.
void ResetForTesting();

} // namespace Platform::UserDefaults
