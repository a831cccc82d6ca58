/*
 * Orders and matches registry names held as one ANSI byte per character, finds keys by path and
 * converts times. Each byte is mapped to its code point and folded to lower case before comparing,
 * so the maps that use this order ignore case. FindKey inherits that through its map lookups.
 */
#include "platform/portable/registry_tree.h"

#include <algorithm>
#include <chrono>

#include "platform/constants.h"
#include "platform/portable/ansi_text.h"

namespace platform::portable {
namespace {

// The character a name's byte stands for, in lower case.
char32_t Folded(char c) {
  // The cast keeps bytes above 0x7F from turning negative where char is signed.
  char32_t code = AnsiToCodePoint(static_cast<unsigned char>(c));
  if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
    return code + 0x20;
  }
  // These letters lie outside the ranges above, and their lower case is not 0x20 away.
  switch (code) {
    case 0x0160:
      return 0x0161;
    case 0x0152:
      return 0x0153;
    case 0x017D:
      return 0x017E;
    case 0x0178:
      return 0x00FF;
    default:
      return code;
  }
}

}  // namespace

bool RegistryNameLess::operator()(std::string_view left, std::string_view right) const {
  // When one name is a prefix of the other, the shorter one sorts first.
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                      [](char a, char b) { return Folded(a) < Folded(b); });
}

bool RegistryNamesEqual(std::string_view left, std::string_view right) {
  // The sizes must be compared first, because std::equal reads as many bytes from right as left
  // has.
  return left.size() == right.size() &&
         std::equal(left.begin(), left.end(), right.begin(),
                    [](char a, char b) { return Folded(a) == Folded(b); });
}

bool IsStringType(DWORD type) {
  constexpr DWORD kExpandString = 2;
  constexpr DWORD kMultiString = 7;
  return type == REG_SZ || type == kExpandString || type == kMultiString;
}

RegistryTime RegistryTimeFromUnix(std::uint64_t ticksSince1970) {
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDifference = 11644473600ULL;
  return ticksSince1970 + kEpochDifference * 10'000'000ULL;
}

RegistryTime RegistryTimeNow() {
  auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds divided by 100 give registry ticks; the remainder is dropped.
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
  return RegistryTimeFromUnix(static_cast<std::uint64_t>(ticks));
}

const RegistryKey* FindKey(const RegistryKey& key, const std::vector<std::string>& path) {
  const RegistryKey* current = &key;
  // An empty path skips the loop and yields the starting key itself.
  for (const auto& step : path) {
    auto found = current->subkeys.find(step);
    if (found == current->subkeys.end()) return nullptr;
    current = &found->second;
  }
  return current;
}

RegistryKey* FindKey(RegistryKey& key, const std::vector<std::string>& path) {
  // The key came in as non-const, so the const added to share the lookup may be removed again.
  return const_cast<RegistryKey*>(FindKey(static_cast<const RegistryKey&>(key), path));
}

}  // namespace platform::portable
