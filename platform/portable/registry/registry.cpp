// The registry functions over the current store. A handle names a key by its root and path, so
// that a store kept in a file that other processes change is looked up afresh on every call.
// The tree holds names in UTF-8 and text data in UTF-16, as the system's registry holds them in
// Unicode; the A functions convert at the boundary, so a name the ANSI code page cannot spell is
// shown with '?' but kept as it is.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/registry/ansi_text.h"
#include "platform/portable/registry/machine.h"
#include "platform/portable/registry/registry_handles.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/registry/registry_tree.h"
#include "platform/portable/runtime/fault_injection.h"

namespace platform {
namespace {

using portable::AnsiToUtf8;
using portable::CurrentRegistryStore;
using portable::FindKey;
using portable::IsStringType;
using portable::RegistryKey;
using portable::RegistryValue;

constexpr LONG kBadPathname = 161;  // ERROR_BAD_PATHNAME
constexpr LONG kKeyDeleted = 1018;  // ERROR_KEY_DELETED
constexpr LONG kNoAccess = 998;     // ERROR_NOACCESS: a null buffer with a non-zero size
constexpr LONG kFailureInjected = ERROR_ACCESS_DENIED;

constexpr REGSAM kCreateLink = 0x0020;
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kViewFlags = 0x0300;  // KEY_WOW64_64KEY, KEY_WOW64_32KEY: one view here
constexpr REGSAM kChangingRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | kCreateLink | kDelete | kWriteDac | kWriteOwner;
constexpr std::size_t kLongestValueName = 16383;

struct OpenKey {
  std::string root;
  std::vector<std::string> path;
  REGSAM access;
};

struct HandleTable {
  std::map<std::uint32_t, OpenKey> open;
  // Never reused, so that a closed handle stays invalid rather than naming another key.
  std::uint32_t next = 0x100;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

bool IsPredefined(HKEY key) {
  return HandleValue(key) >= 0x80000000;
}

std::optional<OpenKey> Resolve(HKEY key) {
  for (const auto& root : portable::kPredefinedRoots) {
    if (root.handle == HandleValue(key)) return OpenKey{std::string(root.name), {}, KEY_ALL_ACCESS};
  }
  auto found = Handles().open.find(HandleValue(key));
  if (found == Handles().open.end()) return std::nullopt;
  return found->second;
}

HKEY NewHandle(OpenKey key) {
  auto& table = Handles();
  std::uint32_t value = table.next;
  table.next += 4;
  table.open.emplace(value, std::move(key));
  return static_cast<HKEY>(value);
}

// The steps of a path below a key, in UTF-8; separators in a row and at the end are ignored, a
// leading one is refused.
std::optional<std::vector<std::string>> SplitPath(const char* subKey) {
  std::vector<std::string> steps;
  if (subKey == nullptr) return steps;
  std::string_view rest = subKey;
  if (!rest.empty() && rest.front() == '\\') return std::nullopt;
  while (!rest.empty()) {
    auto end = rest.find('\\');
    if (end != 0) steps.push_back(AnsiToUtf8(rest.substr(0, end)));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return steps;
}

REGSAM GrantedAccess(REGSAM wanted, bool writable) {
  REGSAM access = wanted & ~(kGenericAll | kGenericExecute | kGenericWrite | kGenericRead |
                             kMaximumAllowed | kViewFlags);
  if (wanted & (kGenericRead | kGenericExecute)) access |= KEY_READ;
  if (wanted & kGenericWrite) access |= KEY_WRITE;
  if (wanted & kGenericAll) access |= KEY_ALL_ACCESS;
  if (wanted & kMaximumAllowed) access |= writable ? KEY_ALL_ACCESS : KEY_READ;
  return access;
}

// Runs `look` on the key a handle names. `needed` are the rights the handle must have been
// opened with.
template <typename Look>
LONG LookAtKey(HKEY key, REGSAM needed, Look look) {
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if ((open->access & needed) != needed) return ERROR_ACCESS_DENIED;
  LONG code = ERROR_SUCCESS;
  LONG storeCode = CurrentRegistryStore().Read(open->root, [&](const RegistryKey& root) {
    const RegistryKey* found = FindKey(root, open->path);
    code = found ? look(*found, *open) : kKeyDeleted;
  });
  return storeCode != ERROR_SUCCESS ? storeCode : code;
}

template <typename Change>
LONG ChangeKey(HKEY key, REGSAM needed, Change change) {
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if ((open->access & needed) != needed) return ERROR_ACCESS_DENIED;
  return CurrentRegistryStore().Write(open->root, [&](RegistryKey& root) -> LONG {
    RegistryKey* found = FindKey(root, open->path);
    if (!found) return kKeyDeleted;
    LONG code = change(*found);
    if (code == ERROR_SUCCESS) found->lastWrite = portable::RegistryTimeNow();
    return code;
  });
}

// A value's data as the A functions show it: text in ANSI (`storage` holds it), the rest as it
// is stored.
const std::vector<unsigned char>& AnsiData(const RegistryValue& value,
                                           std::vector<unsigned char>& storage) {
  if (!IsStringType(value.type)) return value.data;
  storage = portable::Utf16LeToAnsi(value.data);
  return storage;
}

// Copies a value's data out. Text stored without its terminating zero byte gets one after it
// when the buffer has room, uncounted, as the system's registry does.
void CopyData(DWORD type, const std::vector<unsigned char>& data, unsigned char* buffer,
              DWORD capacity) {
  std::copy(data.begin(), data.end(), buffer);
  if (IsStringType(type) && !data.empty() && data.back() != 0 && data.size() < capacity) {
    buffer[data.size()] = 0;
  }
}

std::string AnsiName(const std::string& utf8) {
  return portable::Utf8ToAnsi(utf8).value_or(std::string());
}

// A name's length in ANSI characters: one for every character of its UTF-8.
DWORD AnsiLength(const std::string& utf8) {
  return static_cast<DWORD>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void CopyName(const std::string& ansi, char* buffer) {
  std::memcpy(buffer, ansi.data(), ansi.size());
  buffer[ansi.size()] = '\0';
}

// A name the system's registry refuses for a key: longer than its limit, or holding a
// character that is not printable (a line feed, say, which no export file could hold).
bool IsValidKeyName(const std::string& utf8) {
  if (portable::NameLength(utf8) > portable::kLongestKeyName) return false;
  return std::none_of(utf8.begin(), utf8.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Fills in a caller's FILETIME, when the caller asked for one.
void ReportTime(portable::RegistryTime time, FILETIME* out) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(time);
  out->dwHighDateTime = static_cast<DWORD>(time >> 32);
}

// Follows `steps` below `from`, gathering the names as the keys spell them; null when a step is
// missing.
const RegistryKey* FollowPath(const RegistryKey& from, const std::vector<std::string>& steps,
                              std::vector<std::string>& names) {
  const RegistryKey* current = &from;
  for (const auto& step : steps) {
    auto found = current->subkeys.find(step);
    if (found == current->subkeys.end()) return nullptr;
    names.push_back(found->first);
    current = &found->second;
  }
  return current;
}

// Makes the missing steps of the path; gives whether it made any. A new key gets `keyClass`.
bool MakePath(RegistryKey& from, const std::vector<std::string>& steps, const char* keyClass,
              std::vector<std::string>& names) {
  RegistryKey* current = &from;
  bool made = false;
  for (const auto& step : steps) {
    auto found = current->subkeys.find(step);
    if (found == current->subkeys.end()) {
      found = current->subkeys.emplace(step, RegistryKey{}).first;
      found->second.lastWrite = portable::RegistryTimeNow();
      current->lastWrite = found->second.lastWrite;
      made = true;
    }
    names.push_back(found->first);
    current = &found->second;
  }
  if (made && keyClass != nullptr) current->className = keyClass;
  return made;
}

// The subkey `name` of the key at `path`, or null.
const RegistryKey* FindSubkey(const RegistryKey& root, const std::vector<std::string>& path,
                              const std::string& name) {
  const RegistryKey* owner = FindKey(root, path);
  if (!owner) return nullptr;
  auto entry = owner->subkeys.find(name);
  return entry == owner->subkeys.end() ? nullptr : &entry->second;
}

template <typename Map>
auto EntryAt(const Map& map, DWORD index) {
  auto entry = map.begin();
  std::advance(entry, index);
  return entry;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (portable::ShouldFail("RegOpenKeyExA")) return kFailureInjected;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  auto steps = SplitPath(subKey);
  if (!steps) return kBadPathname;
  // A root opened with no path is that root itself.
  if (steps->empty() && IsPredefined(key)) {
    *result = key;
    return ERROR_SUCCESS;
  }
  OpenKey opened{parent->root, parent->path, 0};
  LONG code = LookAtKey(key, 0, [&](const RegistryKey& from, const OpenKey&) -> LONG {
    return FollowPath(from, *steps, opened.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (code != ERROR_SUCCESS) return code;
  bool writable = CurrentRegistryStore().Writable(opened.root);
  opened.access = GrantedAccess(access, writable);
  if ((opened.access & kChangingRights) && !writable) return ERROR_ACCESS_DENIED;
  *result = NewHandle(std::move(opened));
  return ERROR_SUCCESS;
}

LONG RegConnectRegistryA(const char* machineName, HKEY root, HKEY* result) {
  if (portable::ShouldFail("RegConnectRegistryA")) return kFailureInjected;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (machineName != nullptr && *machineName != '\0') {
    std::string_view name = machineName;
    while (name.starts_with('\\')) name.remove_prefix(1);
    if (!portable::RegistryNamesEqual(name, portable::LocalMachineName())) {
      return ERROR_BAD_NETPATH;
    }
  }
  // The local registry: the handle itself, as the system gives it.
  if (!Resolve(root)) return ERROR_INVALID_HANDLE;
  *result = root;
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/, const char* keyClass,
                     DWORD /*options*/, REGSAM access, const void* /*security*/, HKEY* result,
                     DWORD* disposition) {
  if (portable::ShouldFail("RegCreateKeyExA")) return kFailureInjected;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  auto steps = SplitPath(subKey);
  if (!steps) return kBadPathname;
  if (!std::all_of(steps->begin(), steps->end(), IsValidKeyName) ||
      parent->path.size() + steps->size() > portable::kDeepestKey) {
    return ERROR_INVALID_PARAMETER;
  }
  auto& store = CurrentRegistryStore();
  bool writable = store.Writable(parent->root);
  OpenKey created{parent->root, parent->path, GrantedAccess(access, writable)};
  if ((created.access & kChangingRights) && !writable) return ERROR_ACCESS_DENIED;

  std::vector<std::string> names;
  bool exists = false;
  LONG code = LookAtKey(key, 0, [&](const RegistryKey& from, const OpenKey&) -> LONG {
    exists = FollowPath(from, *steps, names) != nullptr;
    return ERROR_SUCCESS;
  });
  if (code != ERROR_SUCCESS) return code;
  DWORD outcome = REG_OPENED_EXISTING_KEY;
  if (!exists) {
    if (!writable) return ERROR_ACCESS_DENIED;
    code = store.Write(created.root, [&](RegistryKey& root) -> LONG {
      RegistryKey* from = FindKey(root, created.path);
      if (!from) return kKeyDeleted;
      names.clear();
      // Another process may have made the key meanwhile.
      outcome =
          MakePath(*from, *steps, keyClass, names) ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    });
    if (code != ERROR_SUCCESS) return code;
  }
  created.path.insert(created.path.end(), names.begin(), names.end());
  *result = NewHandle(std::move(created));
  if (disposition != nullptr) *disposition = outcome;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (portable::ShouldFail("RegCloseKey")) return kFailureInjected;
  if (HandleValue(key) == 0) return ERROR_INVALID_HANDLE;
  if (IsPredefined(key)) return ERROR_SUCCESS;
  return Handles().open.erase(HandleValue(key)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKeyA(HKEY key, const char* subKey) {
  if (portable::ShouldFail("RegDeleteKeyA")) return kFailureInjected;
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  auto steps = SplitPath(subKey);
  auto parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  if (!steps) return kBadPathname;
  std::vector<std::string> target = parent->path;
  target.insert(target.end(), steps->begin(), steps->end());
  if (target.empty()) return ERROR_ACCESS_DENIED;  // a root cannot go
  std::string name = target.back();
  target.pop_back();

  bool ownKeyGone = false;
  bool found = false;
  bool hasSubkeys = false;
  LONG code = CurrentRegistryStore().Read(parent->root, [&](const RegistryKey& root) {
    // The handle's own key must still be there.
    ownKeyGone = FindKey(root, parent->path) == nullptr;
    const RegistryKey* doomed = FindSubkey(root, target, name);
    found = doomed != nullptr;
    hasSubkeys = found && !doomed->subkeys.empty();
  });
  if (code != ERROR_SUCCESS) return code;
  if (ownKeyGone) return kKeyDeleted;
  if (!found) return ERROR_FILE_NOT_FOUND;
  // The system deletes only keys without subkeys, and through a handle with delete access.
  if (hasSubkeys || !CurrentRegistryStore().Writable(parent->root)) return ERROR_ACCESS_DENIED;
  return CurrentRegistryStore().Write(parent->root, [&](RegistryKey& root) -> LONG {
    RegistryKey* owner = FindKey(root, target);
    if (!owner) return ERROR_FILE_NOT_FOUND;
    auto entry = owner->subkeys.find(name);
    if (entry == owner->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    if (!entry->second.subkeys.empty()) return ERROR_ACCESS_DENIED;
    owner->subkeys.erase(entry);
    owner->lastWrite = portable::RegistryTimeNow();
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueA(HKEY key, const char* valueName) {
  if (portable::ShouldFail("RegDeleteValueA")) return kFailureInjected;
  std::string name = AnsiToUtf8(valueName ? valueName : "");
  LONG missing = ERROR_SUCCESS;
  LONG code = LookAtKey(key, KEY_SET_VALUE, [&](const RegistryKey& found, const OpenKey&) {
    missing = found.values.contains(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
  });
  if (code != ERROR_SUCCESS) return code;
  if (missing != ERROR_SUCCESS) return missing;
  return ChangeKey(key, KEY_SET_VALUE, [&](RegistryKey& found) -> LONG {
    return found.values.erase(name) == 1 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* keyClassSize, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorSize, FILETIME* lastWriteTime) {
  if (portable::ShouldFail("RegQueryInfoKeyA")) return kFailureInjected;
  if (reserved != nullptr || (keyClass != nullptr && keyClassSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return LookAtKey(key, 0, [&](const RegistryKey& found, const OpenKey&) -> LONG {
    DWORD longestName = 0;
    DWORD longestClass = 0;
    for (const auto& [name, subkey] : found.subkeys) {
      longestName = std::max(longestName, AnsiLength(name));
      longestClass = std::max(longestClass, static_cast<DWORD>(subkey.className.size()));
    }
    DWORD longestValueName = 0;
    DWORD longestValue = 0;
    for (const auto& [name, value] : found.values) {
      longestValueName = std::max(longestValueName, AnsiLength(name));
      // Counted as stored: text in the registry's two-byte characters.
      longestValue = std::max(longestValue, static_cast<DWORD>(value.data.size()));
    }
    if (subKeys) *subKeys = static_cast<DWORD>(found.subkeys.size());
    if (maxSubKeyLength) *maxSubKeyLength = longestName;
    if (maxClassLength) *maxClassLength = longestClass;
    if (values) *values = static_cast<DWORD>(found.values.size());
    if (maxValueNameLength) *maxValueNameLength = longestValueName;
    if (maxValueLength) *maxValueLength = longestValue;
    if (securityDescriptorSize) *securityDescriptorSize = 0;
    ReportTime(found.lastWrite, lastWriteTime);
    if (keyClassSize) {
      auto length = static_cast<DWORD>(found.className.size());
      if (keyClass != nullptr && length >= *keyClassSize) {
        *keyClassSize = length;
        return ERROR_MORE_DATA;
      }
      if (keyClass != nullptr) CopyName(found.className, keyClass);
      *keyClassSize = length;
    }
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved,
                   char* keyClass, DWORD* keyClassSize, FILETIME* lastWriteTime) {
  if (portable::ShouldFail("RegEnumKeyExA")) return kFailureInjected;
  if (name == nullptr || nameSize == nullptr || reserved != nullptr ||
      (keyClass != nullptr && keyClassSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return LookAtKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const RegistryKey& found, const OpenKey&) {
    if (index >= found.subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const auto& [storedName, subkey] = *EntryAt(found.subkeys, index);
    std::string subkeyName = AnsiName(storedName);
    // A name that does not fit leaves the buffer and its size as they were.
    if (subkeyName.size() >= *nameSize) return ERROR_MORE_DATA;
    if (keyClass != nullptr && subkey.className.size() >= *keyClassSize) return ERROR_MORE_DATA;
    CopyName(subkeyName, name);
    *nameSize = static_cast<DWORD>(subkeyName.size());
    if (keyClass != nullptr) {
      CopyName(subkey.className, keyClass);
      *keyClassSize = static_cast<DWORD>(subkey.className.size());
    }
    ReportTime(subkey.lastWrite, lastWriteTime);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   unsigned char* data, DWORD* dataSize) {
  if (portable::ShouldFail("RegEnumValueA")) return kFailureInjected;
  if (name == nullptr || nameSize == nullptr || reserved != nullptr ||
      (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  return LookAtKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& found, const OpenKey&) {
    if (index >= found.values.size()) return ERROR_NO_MORE_ITEMS;
    const auto& [storedName, value] = *EntryAt(found.values, index);
    std::string valueName = AnsiName(storedName);
    std::vector<unsigned char> storage;
    const auto& bytes = AnsiData(value, storage);
    auto size = static_cast<DWORD>(bytes.size());
    bool nameFits = valueName.size() < *nameSize;
    bool dataFits = data == nullptr || size <= *dataSize;
    if (type) *type = value.type;
    if (!nameFits || !dataFits) {
      // The name's size stays as it was; the data's size is the one needed.
      if (dataSize) *dataSize = size;
      return ERROR_MORE_DATA;
    }
    CopyName(valueName, name);
    *nameSize = static_cast<DWORD>(valueName.size());
    if (data != nullptr) CopyData(value.type, bytes, data, *dataSize);
    if (dataSize) *dataSize = size;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type,
                      unsigned char* data, DWORD* dataSize) {
  if (portable::ShouldFail("RegQueryValueExA")) return kFailureInjected;
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  std::string name = AnsiToUtf8(valueName ? valueName : "");
  return LookAtKey(key, KEY_QUERY_VALUE, [&](const RegistryKey& found, const OpenKey&) {
    auto entry = found.values.find(name);
    if (entry == found.values.end()) return ERROR_FILE_NOT_FOUND;
    std::vector<unsigned char> storage;
    const auto& bytes = AnsiData(entry->second, storage);
    auto size = static_cast<DWORD>(bytes.size());
    if (type) *type = entry->second.type;
    LONG code = ERROR_SUCCESS;
    if (data != nullptr) {
      // Data that does not fit leaves the buffer untouched.
      if (size > *dataSize) {
        code = ERROR_MORE_DATA;
      } else {
        CopyData(entry->second.type, bytes, data, *dataSize);
      }
    }
    if (dataSize) *dataSize = size;
    return code;
  });
}

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type,
                    const unsigned char* data, DWORD dataSize) {
  if (portable::ShouldFail("RegSetValueExA")) return kFailureInjected;
  std::string ansiName = valueName ? valueName : "";
  if (ansiName.size() > kLongestValueName) return ERROR_INVALID_PARAMETER;
  std::string name = AnsiToUtf8(ansiName);
  auto open = Resolve(key);
  if (!open) return ERROR_INVALID_HANDLE;
  if (!(open->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (data == nullptr && dataSize != 0) return kNoAccess;
  // The system also counts a zero byte that follows text given without one; this reads nothing
  // past the given length, so such text is kept as given.
  RegistryValue value{type, {}, {}};
  if (dataSize != 0) value.data.assign(data, data + dataSize);
  if (IsStringType(type)) value.data = portable::AnsiToUtf16Le(value.data);
  return ChangeKey(key, KEY_SET_VALUE, [&](RegistryKey& found) -> LONG {
    // An existing value keeps the spelling of its name and the comment above it.
    auto entry = found.values.find(name);
    if (entry != found.values.end()) {
      entry->second.type = value.type;
      entry->second.data = value.data;
    } else {
      found.values.emplace(name, value);
    }
    return ERROR_SUCCESS;
  });
}

}  // namespace platform

namespace platform::portable {

void CloseAllRegistryHandles() {
  Handles().open.clear();
}

}  // namespace platform::portable
