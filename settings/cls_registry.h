// The program's only way into the registry: an object holds at most one open key, its current
// key, and the result code of its last registry call. Members return true when that code is 0
// (GetKeys and GetValues: when their enumeration ended with ERROR_NO_MORE_ITEMS).
#pragma once

#include <cstdint>
#include <string>

#include "platform/constants.h"
#include "platform/types.h"
#include "settings/variant_value.h"

// A registry handle as the class's 32-bit integers carry it.
constexpr std::int32_t LongFromKey(platform::HKEY key) {
  return static_cast<std::int32_t>(platform::HandleValue(key));
}
constexpr platform::HKEY KeyFromLong(std::int32_t value) {
  return static_cast<platform::HKEY>(static_cast<std::uint32_t>(value));
}

class clsRegistry {
 public:
  clsRegistry() = default;
  // Closes the current key, if there is one.
  ~clsRegistry();
  clsRegistry(const clsRegistry&) = delete;
  clsRegistry& operator=(const clsRegistry&) = delete;
  clsRegistry(clsRegistry&&) = delete;
  clsRegistry& operator=(clsRegistry&&) = delete;

  void CloseKey();
  bool CountKeys(std::int32_t& lCount);
  bool CreateKey(const std::string& sKey, const bool& bMakeCurrent,
                 const settings::VariantValue& lRoot = {});
  bool DeleteKey(const std::string& sKey);
  bool DeleteValue(const std::string& sValue);
  bool GetKeyByValue(std::string& sKey, const std::int32_t& lIndex);
  // Names of all subkeys, each followed by a zero character.
  bool GetKeys(std::string& sBuffer);
  // Names of all values, each followed by a zero character.
  bool GetValues(std::string& sBuffer);
  std::int32_t Key() const { return LongFromKey(key_); }
  bool OpenKey(std::int32_t lRoot, std::string sKey,
               const std::int32_t& lSam = std::int32_t{platform::KEY_ALL_ACCESS},
               const std::string& RemoteComputer = "");
  // Does nothing.
  bool QueryValue();
  bool ReadBooleanValue(const std::string& sKey, bool& bValue,
                        const settings::VariantValue& bDefault = {});
  bool ReadLongValue(std::string sKey, std::int32_t& lValue, settings::VariantValue lDefault = {});
  bool ReadStringValue(std::string sKey, std::string& sValue, std::string sDefault = "",
                       std::int32_t lRoot = 0);
  // The stored type and the size of the data in bytes, without reading the data; a missing
  // value gives false and Status 2.
  bool ReadValueType(std::string sKey, std::int32_t& lType, std::int32_t& lSize);
  std::int32_t Status() const { return status_; }
  bool WriteBooleanValue(const std::string& sKey, const bool& bValue);
  bool WriteLongValue(const std::string& sKey, const std::int32_t& lValue);
  bool WriteStringValue(const std::string& sKey, const std::string& sValue);

 private:
  void Class_Terminate();
  // Closes a handle this object opened before another takes its place; a root or a handle it
  // was given needs no closing.
  void ReleaseOwnedKey();

  platform::HKEY key_{};
  std::int32_t status_ = 0;
  bool ownsKey_ = false;
};
