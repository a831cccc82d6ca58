// The registry export format ("Windows Registry Editor Version 5.00"): the text the file store
// keeps, as regedit writes it and reads it back.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/portable/registry_tree.h"

namespace platform::portable {

// One tree per predefined root named in the file ("HKEY_CURRENT_USER", ...).
using RegistryRoots = std::map<std::string, RegistryKey, RegistryNameLess>;

// Null when the text is not a file of this format, or was cut short (its last line has no
// line break). Takes UTF-8 (with or without a byte-order
// mark) and UTF-16LE with its byte-order mark, as regedit writes it.
std::optional<RegistryRoots> ParseRegFile(std::string_view bytes);

// UTF-8 without a byte-order mark; every key gets its own section, so empty keys survive.
std::string FormatRegFile(const RegistryRoots& roots);

}  // namespace platform::portable
