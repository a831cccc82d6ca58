/*
 * Compares registry names, walks key paths and converts times for the registry tree. UTF-8 names
 * are decoded one character at a time and folded to lower case. Ordering and equality both come
 * from that one comparison, so the maps and direct name checks agree on which names are the same,
 * and FindKey matches each step of a path by the same rule.
 */
#include "platform/portable/registry/registry_tree.h"

#include <chrono>

#include "platform/constants.h"

namespace platform::portable {
namespace {

// The next character of a UTF-8 name; a byte that starts no sequence counts as itself.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
  auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  // The lead byte tells how many bytes follow; a continuation byte in lead position (0x80 to 0xBF)
  // gives 0 and stands for itself.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (extra == 0) return lead;
  // Keeps the lead byte's payload bits: for 0xC3 0xA9 the mask is 0x1F, leaving 3, and the loop
  // makes (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x3F >> extra);
  for (; extra > 0 && i < text.size(); --extra) {
    code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  return code;
}

// A character in lower case, for the letters the ANSI code page has.
char32_t Folded(char32_t code) {
  // 0xD7 is the multiplication sign; adding 0x20 would turn it into the division sign, 0xF7.
  if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
    return code + 0x20;
  }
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

// Negative, zero or positive as `left` sorts before, with or after `right`.
int CompareNames(std::string_view left, std::string_view right) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < left.size() && j < right.size()) {
    auto plainA = static_cast<unsigned char>(left[i]);
    auto plainB = static_cast<unsigned char>(right[j]);
    if (plainA < 0x80 && plainB < 0x80) {  // ASCII, by far the most names
      ++i;
      ++j;
      if (plainA >= 'A' && plainA <= 'Z') plainA += 0x20;
      if (plainB >= 'A' && plainB <= 'Z') plainB += 0x20;
      if (plainA != plainB) return plainA < plainB ? -1 : 1;
      continue;
    }
    // Each side advances by its own byte count, so i and j can differ from here on.
    char32_t a = Folded(NextCharacter(left, i));
    char32_t b = Folded(NextCharacter(right, j));
    if (a != b) return a < b ? -1 : 1;
  }
  // One name is a prefix of the other, and the shorter sorts first.
  if (i < left.size()) return 1;
  return j < right.size() ? -1 : 0;
}

}  // namespace

bool RegistryNameLess::operator()(std::string_view left, std::string_view right) const {
  return CompareNames(left, right) < 0;
}

bool RegistryNamesEqual(std::string_view left, std::string_view right) {
  return CompareNames(left, right) == 0;
}

std::size_t NameLength(std::string_view utf8) {
  std::size_t length = 0;
  // Characters from 0x10000 up take a surrogate pair in UTF-16, hence 2.
  for (std::size_t i = 0; i < utf8.size();) length += NextCharacter(utf8, i) >= 0x10000 ? 2 : 1;
  return length;
}

bool IsStringType(DWORD type) {
  constexpr DWORD kExpandString = 2;
  constexpr DWORD kMultiString = 7;
  return type == REG_SZ || type == kExpandString || type == kMultiString;
}

RegistryTime RegistryTimeFromUnix(std::uint64_t ticksSince1970) {
  // Seconds between 1601-01-01 and 1970-01-01.
  constexpr std::uint64_t kEpochDifference = 11644473600ULL;
  // One second is 10,000,000 ticks, so an input of 0 gives 116444736000000000.
  return ticksSince1970 + kEpochDifference * 10'000'000ULL;
}

RegistryTime RegistryTimeNow() {
  auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
  return RegistryTimeFromUnix(static_cast<std::uint64_t>(ticks));
}

const RegistryKey* FindKey(const RegistryKey& key, const std::vector<std::string>& path) {
  const RegistryKey* current = &key;
  for (const auto& step : path) {
    auto found = current->subkeys.find(step);
    if (found == current->subkeys.end()) return nullptr;
    current = &found->second;
  }
  return current;
}

RegistryKey* FindKey(RegistryKey& key, const std::vector<std::string>& path) {
  return const_cast<RegistryKey*>(FindKey(static_cast<const RegistryKey&>(key), path));
}

}  // namespace platform::portable
