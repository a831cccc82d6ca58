// A file store in a folder of its own, and the helpers its tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/registry.h"
#include "settings/cls_registry.h"

namespace file_store_testing {

namespace fs = std::filesystem;
using platform::DWORD;
using platform::LONG;
using Bytes = std::vector<unsigned char>;

// clsRegistry takes a root key as a 32-bit integer, where the platform functions take an HKEY.
inline constexpr std::int32_t kCurrentUser = LongFromKey(platform::HKEY_CURRENT_USER);
inline constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
inline constexpr const char* kSettingsSection =
    "[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\r\n";

inline std::string FileText(const fs::path& path) {
  // Binary keeps each \r\n as it is, so texts compare byte for byte. A file that cannot be opened
  // gives an empty string, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  // Truncates in place, so a link at this path stays a link and its target gets the text. The
  // stream closes on return, and the text can be read at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Text as regedit's UTF-16LE with its byte-order mark (ASCII text only).
inline std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    // Low byte first: 'W' becomes 57 00.
    out += c;
    out += '\0';
  }
  return out;
}

class FileStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    // Two random numbers in the name keep test runs on the same machine out of each other's
    // folders.
    std::random_device random;
    folder_ = fs::temp_directory_path() /
              ("tessary-store-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(folder_);
    file_ = folder_ / "registry.reg";
    headless::Reset(1024, 768);  // as the test program starts, through ResetProcess
    platform::portable::UseFileRegistry(folder_.string());
  }
  void TearDown() override {
    // The store is switched and the hook cleared first, so that nothing later works on the removed
    // folder or runs this test's hook.
    platform::portable::UseMemoryRegistry();
    platform::portable::SetFileStoreSaveHook(nullptr);
    std::error_code ignored;
    // Some tests leave no file here; the error code keeps that from throwing.
    fs::permissions(file_, fs::perms::owner_all, ignored);
    fs::remove_all(folder_);
  }

  // The data of a value, read through the registry functions.
  static std::optional<std::pair<DWORD, Bytes>> Value(const char* key, const char* name) {
    platform::HKEY handle{};
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, key, 0, platform::KEY_READ, &handle) !=
        0) {
      return std::nullopt;
    }
    // 4 MiB, room for the 2 MiB value that one test stores.
    std::vector<unsigned char> data(1 << 22);
    // Goes in as the buffer's capacity and comes back as the length of the data, which trims the
    // result below.
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LONG code = platform::RegQueryValueExA(handle, name, nullptr, &type, data.data(), &size);
    // Closed before the code is checked, so a value that is not there leaves no key open.
    platform::RegCloseKey(handle);
    if (code != 0) return std::nullopt;
    return std::make_pair(type, Bytes(data.begin(), data.begin() + size));
  }

  // The store's code for the settings key, as the registry class reports it.
  static std::int32_t OpenCode() {
    clsRegistry registry;
    registry.OpenKey(kCurrentUser, "SOFTWARE\\Merrowin\\Tessary");
    return registry.Status();
  }

  fs::path folder_;
  // The file the store reads in folder_. SetUp does not create it: until a test writes it or a
  // save makes it, the defaults apply.
  fs::path file_;
};

}  // namespace file_store_testing
