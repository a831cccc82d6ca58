// The registry's keys and values as plain data, shared by the registry functions and the stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace platform::portable {

// Names in the tree are UTF-8, so that a name the ANSI code page cannot spell keeps its own
// characters; the A functions show them in ANSI. Orders names the way the registry under test
// enumerates them: letters folded to lower case (so "a_" comes before "aB"), which makes lookups
// ignore case and keeps one stable order.
struct RegistryNameLess {
  using is_transparent = void;
  bool operator()(std::string_view left, std::string_view right) const;
};

bool RegistryNamesEqual(std::string_view left, std::string_view right);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ: data that is text.
bool IsStringType(DWORD type);

// The limits of the system's registry: characters in one key name, and keys below a root.
inline constexpr std::size_t kLongestKeyName = 255;
inline constexpr std::size_t kDeepestKey = 512;

// A name's length in characters (UTF-16 units, as the system counts them).
std::size_t NameLength(std::string_view utf8);

struct RegistryValue {
  DWORD type = 0;
  // Text types hold UTF-16LE, the registry's own form; the A functions show it in ANSI.
  std::vector<unsigned char> data;
  // The comment lines the export file had just above the value, kept for the next save.
  std::string comment;

  bool operator==(const RegistryValue&) const = default;
};

// 100-nanosecond intervals since 1601-01-01, as the registry reports a key's last write.
using RegistryTime = std::uint64_t;

struct RegistryKey {
  std::string className;  // ANSI: only the A functions set and show it
  std::string comment;    // the comment lines above the key's section in the export file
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

// Calls `visit(key, depth)` for `root` (depth 0) and every key below it, parents before their
// subkeys, without recursion.
template <typename Key, typename Visit>
void ForEachKey(Key& root, Visit visit) {
  std::vector<std::pair<Key*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [key, depth] = pending.back();
    pending.pop_back();
    visit(*key, depth);
    for (auto entry = key->subkeys.rbegin(); entry != key->subkeys.rend(); ++entry) {
      pending.emplace_back(&entry->second, depth + 1);
    }
  }
}

// The key at the end of `path` below `key`, or null when one of its steps is missing.
const RegistryKey* FindKey(const RegistryKey& key, const std::vector<std::string>& path);
RegistryKey* FindKey(RegistryKey& key, const std::vector<std::string>& path);

}  // namespace platform::portable
