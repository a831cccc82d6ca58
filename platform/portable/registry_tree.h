// The registry's keys and values as plain data, shared by the registry functions and the stores.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform::portable {

// Orders names the way the registry under test enumerates them: ASCII letters folded to lower
// case (so "a_" comes before "aB"), which makes lookups ignore case and keeps one stable order.
struct RegistryNameLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const;
};

bool RegistryNamesEqual(std::string_view left, std::string_view right);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: data that is text in the ANSI code page.
bool IsStringType(DWORD type);

struct RegistryValue {
  DWORD type = 0;
  std::vector<unsigned char> data;

  bool operator==(const RegistryValue&) const = default;
};

// 100-nanosecond intervals since 1601-01-01, as the registry reports a key's last write.
using RegistryTime = std::uint64_t;

struct RegistryKey {
  std::string className;
  RegistryTime lastWrite = 0;
  // Each entry's map key keeps the spelling the entry was created with.
  std::map<std::string, RegistryKey, RegistryNameLess> subkeys;
  std::map<std::string, RegistryValue, RegistryNameLess> values;
};

// The predefined roots: their handle values and the names the export format gives them.
struct PredefinedRoot {
  std::uint32_t handle;
  std::string_view name;
};
inline constexpr PredefinedRoot kPredefinedRoots[] = {{0x80000000, "HKEY_CLASSES_ROOT"},
                                                      {0x80000001, "HKEY_CURRENT_USER"},
                                                      {0x80000002, "HKEY_LOCAL_MACHINE"},
                                                      {0x80000003, "HKEY_USERS"},
                                                      {0x80000005, "HKEY_CURRENT_CONFIG"}};
inline constexpr std::string_view kCurrentUserRoot = "HKEY_CURRENT_USER";

// A moment given in 100-nanosecond intervals since 1970-01-01.
RegistryTime RegistryTimeFromUnix(std::uint64_t ticksSince1970);
RegistryTime RegistryTimeNow();

// The key at the end of `path` below `key`, or null when one of its steps is missing.
const RegistryKey* FindKey(const RegistryKey& key, const std::vector<std::string>& path);
RegistryKey* FindKey(RegistryKey& key, const std::vector<std::string>& path);

}  // namespace platform::portable
