/*
 * Reads, writes, lists and deletes registry keys and values through one current key handle.
 * OpenKey and CreateKey set that handle and the other members work on it, except ReadStringValue
 * when it is given a root of its own. Platform results go into status_, from which the members
 * derive their boolean. ownsKey_ tells a handle opened here from a root passed in, so that
 * ReleaseOwnedKey leaves the latter open. The typed reads can turn a missing value into a success
 * by way of a default.
 */
#include "settings/cls_registry.h"
#include "common/dword_bytes.h"

#include <algorithm>
#include <cctype>

#include "platform/registry.h"

namespace {

// A key name has at most 255 characters, so its terminating zero fits too.
constexpr platform::DWORD kNameBufferSize = 256;
constexpr platform::DWORD kDataBufferSize = 256;
constexpr platform::DWORD kStringStep = 256;

unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

}  // namespace

clsRegistry::~clsRegistry() {
  Class_Terminate();
}

void clsRegistry::Class_Terminate() {
  if (platform::HandleValue(key_) != 0) status_ = platform::RegCloseKey(key_);
}

void clsRegistry::ReleaseOwnedKey() {
  // The close result stays out of status_, which keeps the code of the call the caller asked for.
  // key_ still holds the closed handle afterwards, so the caller must assign a new one at once.
  if (ownsKey_ && platform::HandleValue(key_) != 0) platform::RegCloseKey(key_);
  ownsKey_ = false;
}

void clsRegistry::CloseKey() {
  // With no key open, status_ keeps its earlier code.
  if (platform::HandleValue(key_) == 0) return;
  status_ = platform::RegCloseKey(key_);
  // A failed close keeps both the handle and its ownership.
  if (status_ == platform::ERROR_SUCCESS) {
    key_ = platform::HKEY{};
    ownsKey_ = false;
  }
}

bool clsRegistry::CountKeys(std::int32_t& lCount) {
  char keyClass[kNameBufferSize];
  platform::DWORD keyClassSize = kNameBufferSize;
  platform::DWORD subKeys = 0, longestSubKey = 0, longestClass = 0, values = 0;
  platform::DWORD longestValueName = 0, longestValue = 0, securitySize = 0;
  platform::FILETIME lastWrite{};
  status_ = platform::RegQueryInfoKeyA(key_, keyClass, &keyClassSize, nullptr, &subKeys,
                                       &longestSubKey, &longestClass, &values, &longestValueName,
                                       &longestValue, &securitySize, &lastWrite);
  // A failed query leaves lCount as it was.
  if (status_ == platform::ERROR_SUCCESS) lCount = static_cast<std::int32_t>(subKeys);
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::CreateKey(const std::string& sKey, const bool& bMakeCurrent,
                            const settings::VariantValue& lRoot) {
  // A given root becomes the current key and stays so, even when the creation fails or
  // bMakeCurrent is false. Without one, sKey is created below the current key.
  if (!lRoot.IsMissing()) {
    platform::HKEY root = KeyFromLong(lRoot.ToLong().value_or(0));
    // The object's own key given as the root stays open: the creation goes below it.
    if (root != key_) ReleaseOwnedKey();
    key_ = root;
  }
  platform::HKEY created{};
  platform::DWORD disposition = 0;
  status_ = platform::RegCreateKeyExA(key_, sKey.c_str(), 0, "1", platform::REG_OPTION_NON_VOLATILE,
                                      platform::KEY_ALL_ACCESS, nullptr, &created, &disposition);
  if (status_ != platform::ERROR_SUCCESS) return false;
  if (bMakeCurrent) {
    // The new key is open by now and does not depend on its parent's handle, so that one can go.
    ReleaseOwnedKey();
    key_ = created;
    ownsKey_ = true;
  } else {
    // This closes the handle only; the key itself stays in the registry.
    platform::RegCloseKey(created);
  }
  return true;
}

bool clsRegistry::DeleteKey(const std::string& sKey) {
  // The platform refuses to delete a key that still has subkeys; those must go first.
  status_ = platform::RegDeleteKeyA(key_, sKey.c_str());
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::DeleteValue(const std::string& sValue) {
  status_ = platform::RegDeleteValueA(key_, sValue.c_str());
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::GetKeyByValue(std::string& sKey, const std::int32_t& lIndex) {
  char name[kNameBufferSize];
  platform::DWORD nameSize = kNameBufferSize;
  platform::FILETIME lastWrite{};
  status_ = platform::RegEnumKeyExA(key_, static_cast<platform::DWORD>(lIndex), name, &nameSize,
                                    nullptr, nullptr, nullptr, &lastWrite);
  // nameSize comes back without the terminating zero, so sKey gets the bare name.
  if (status_ == platform::ERROR_SUCCESS) sKey.assign(name, nameSize);
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::GetKeys(std::string& sBuffer) {
  sBuffer.clear();
  std::string name;
  // The loop ends at the first failure. Running past the last index gives ERROR_NO_MORE_ITEMS;
  // another code means the list broke off early. Subkeys "Alpha" and "Beta" give 11 characters, 5
  // + 1 + 4 + 1.
  for (std::int32_t index = 0; GetKeyByValue(name, index); ++index) {
    sBuffer += name;
    sBuffer += '\0';
  }
  return status_ == platform::ERROR_NO_MORE_ITEMS;
}

bool clsRegistry::GetValues(std::string& sBuffer) {
  sBuffer.clear();
  for (std::int32_t index = 0;; ++index) {
    char name[kNameBufferSize];
    // The sizes go in as capacities and come back as lengths, so they must be set anew each round.
    platform::DWORD nameSize = kNameBufferSize;
    unsigned char data[kDataBufferSize];
    platform::DWORD dataSize = kDataBufferSize;
    platform::DWORD type = 0;
    status_ = platform::RegEnumValueA(key_, static_cast<platform::DWORD>(index), name, &nameSize,
                                      nullptr, &type, data, &dataSize);
    if (status_ != platform::ERROR_SUCCESS) break;
    sBuffer.append(name, nameSize);
    sBuffer += '\0';
  }
  return status_ == platform::ERROR_NO_MORE_ITEMS;
}

bool clsRegistry::OpenKey(std::int32_t lRoot, std::string sKey, const std::int32_t& lSam,
                          const std::string& RemoteComputer) {
  // The earlier key is closed before the open is tried, so a failed open does not fall back to it.
  CloseKey();
  auto access = static_cast<platform::REGSAM>(lSam);
  platform::HKEY opened{};
  if (RemoteComputer.empty()) {
    status_ = platform::RegOpenKeyExA(KeyFromLong(lRoot), sKey.c_str(), 0, access, &opened);
  } else {
    platform::HKEY remoteRoot{};
    status_ =
        platform::RegConnectRegistryA(RemoteComputer.c_str(), KeyFromLong(lRoot), &remoteRoot);
    if (status_ != platform::ERROR_SUCCESS) return false;
    status_ = platform::RegOpenKeyExA(remoteRoot, sKey.c_str(), 0, access, &opened);
    // The opened key outlives the connection's root handle. This result is not stored, so status_
    // still tells how the open went.
    platform::RegCloseKey(remoteRoot);
  }
  // The platform leaves no handle behind a failed open.
  key_ = status_ == platform::ERROR_SUCCESS ? opened : platform::HKEY{};
  ownsKey_ = status_ == platform::ERROR_SUCCESS;
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::QueryValue() {
  return false;
}

bool clsRegistry::ReadBooleanValue(const std::string& sKey, bool& bValue,
                                   const settings::VariantValue& bDefault) {
  unsigned char buffer[2] = {' ', ' '};
  platform::DWORD size = sizeof buffer;
  platform::DWORD type = 0;
  status_ = platform::RegQueryValueExA(key_, sKey.c_str(), nullptr, &type, buffer, &size);
  std::string text = "  ";
  if (status_ == platform::ERROR_FILE_NOT_FOUND) {
    // With a default, a missing value counts as a success: "y", "Y" or a value equal to true gives
    // true, another default gives false. Without one, bValue becomes false and the code stays
    // ERROR_FILE_NOT_FOUND.
    if (!bDefault.IsMissing()) {
      const std::string* defaultText = bDefault.Text();
      bool isY = defaultText && defaultText->size() == 1 &&
                 std::tolower(static_cast<unsigned char>((*defaultText)[0])) == 'y';
      if (isY || bDefault.EqualsTrue()) text = "y";
      status_ = platform::ERROR_SUCCESS;
    }
  } else {
    // For a value too long for the buffer, size comes back as the length needed, so it is capped
    // at the 2 bytes there are.
    text.assign(reinterpret_cast<const char*>(buffer), std::min<platform::DWORD>(size, 2));
  }
  bValue = !text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == 'y';
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::ReadLongValue(std::string sKey, std::int32_t& lValue,
                                settings::VariantValue lDefault) {
  // The 4 bytes of lValue, little-endian, are the data buffer: a shorter value fills only the
  // low bytes.
  std::array<unsigned char, 4> buffer = common::DwordBytes(static_cast<std::uint32_t>(lValue));
  platform::DWORD size = buffer.size();
  platform::DWORD type = 0;
  status_ = platform::RegQueryValueExA(key_, sKey.c_str(), nullptr, &type, buffer.data(), &size);
  std::uint32_t bits = 0;
  // With 256 in lValue beforehand, the buffer starts as 0, 1, 0, 0; a stored single byte 5 makes
  // it 5, 1, 0, 0, which reads as 261.
  for (int i = 0; i < 4; ++i) bits |= std::uint32_t{buffer[i]} << (8 * i);
  lValue = static_cast<std::int32_t>(bits);
  // A default with no 32-bit value counts as not given.
  if (status_ == platform::ERROR_FILE_NOT_FOUND) {
    // The default stands in for a missing value only; other failures keep their code.
    if (auto fallback = lDefault.ToLong()) {
      lValue = *fallback;
      status_ = platform::ERROR_SUCCESS;
    }
  }
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::ReadStringValue(std::string sKey, std::string& sValue, std::string sDefault,
                                  std::int32_t lRoot) {
  platform::HKEY from = lRoot != 0 ? KeyFromLong(lRoot) : key_;
  // The buffer grows until the data fits: 300 bytes fail at 256 with ERROR_MORE_DATA, succeed at
  // 512 and leave 299 characters. Other errors end the loop, and sValue does not get its earlier
  // text back.
  for (platform::DWORD capacity = kStringStep;; capacity += kStringStep) {
    sValue.assign(capacity, ' ');
    platform::DWORD size = capacity;
    platform::DWORD type = 0;
    status_ = platform::RegQueryValueExA(from, sKey.c_str(), nullptr, &type, Bytes(sValue), &size);
    if (status_ == platform::ERROR_SUCCESS) {
      // The terminating zero byte goes; a value with no data at all reads as the empty text.
      sValue.resize(size == 0 ? 0 : size - 1);
      break;
    }
    if (status_ == platform::ERROR_FILE_NOT_FOUND) {
      sValue = sDefault;
      status_ = platform::ERROR_SUCCESS;
      break;
    }
    if (status_ != platform::ERROR_MORE_DATA) break;
  }
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::ReadValueType(std::string sKey, std::int32_t& lType, std::int32_t& lSize) {
  platform::DWORD type = 0;
  platform::DWORD size = 0;
  status_ = platform::RegQueryValueExA(key_, sKey.c_str(), nullptr, &type, nullptr, &size);
  // On failure lType and lSize keep what the caller had in them.
  if (status_ != platform::ERROR_SUCCESS) return false;
  lType = static_cast<std::int32_t>(type);
  lSize = static_cast<std::int32_t>(size);
  return true;
}

bool clsRegistry::WriteBooleanValue(const std::string& sKey, const bool& bValue) {
  // One letter and its zero byte, just the 2 bytes that ReadBooleanValue has room for.
  const unsigned char data[2] = {static_cast<unsigned char>(bValue ? 'y' : 'n'), 0};
  status_ = platform::RegSetValueExA(key_, sKey.c_str(), 0, platform::REG_SZ, data, sizeof data);
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::WriteLongValue(const std::string& sKey, const std::int32_t& lValue) {
  // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and ReadLongValue turns it back into
  // -1.
  const std::array<unsigned char, 4> data = common::DwordBytes(static_cast<std::uint32_t>(lValue));
  status_ = platform::RegSetValueExA(key_, sKey.c_str(), 0, platform::REG_DWORD, data.data(),
                                     data.size());
  return status_ == platform::ERROR_SUCCESS;
}

bool clsRegistry::WriteStringValue(const std::string& sKey, const std::string& sValue) {
  // The zero byte is part of the stored size: "abc" takes 4 bytes and an empty text 1.
  // ReadStringValue drops that last byte again, so both come back as written.
  std::string data = sValue + '\0';
  status_ = platform::RegSetValueExA(key_, sKey.c_str(), 0, platform::REG_SZ,
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<platform::DWORD>(data.size()));
  return status_ == platform::ERROR_SUCCESS;
}
