// What only our own registry can show: refused calls, store switches and the class's handling
// of handles it replaces.
#include <gtest/gtest.h>

#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/machine.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/runtime/testing.h"
#include "platform/registry.h"
#include "settings/cls_registry.h"

namespace {

using platform::DWORD;
// The class takes and returns keys as 32-bit integers, so the root is converted once here for the
// tests to pass and compare.
constexpr std::int32_t kCurrentUser = LongFromKey(platform::HKEY_CURRENT_USER);

// Each test starts with a fresh memory store holding two keys, First and Second. The false given
// to CreateKey leaves the new key unopened, so the maker goes on holding the root.
class PortableRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    headless::Reset(1024, 768);  // as the test program starts, through ResetProcess
    platform::portable::UseMemoryRegistry();
    clsRegistry maker;
    ASSERT_TRUE(maker.CreateKey("First", false, kCurrentUser));
    ASSERT_TRUE(maker.CreateKey("Second", false, kCurrentUser));
  }
  void TearDown() override {
    // A refusal that a test set up but never used would otherwise hit a call in the next test.
    platform::portable::ClearFailures();
    platform::portable::UseMemoryRegistry();
  }
};

TEST_F(PortableRegistryTest, ARefusedCloseKeepsTheKey) {
  clsRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kCurrentUser, "First"));
  std::int32_t held = registry.Key();
  platform::portable::FailCall("RegCloseKey", 1);
  registry.CloseKey();
  EXPECT_NE(registry.Status(), 0);
  // The object must keep the handle after a failed close. If it forgot it, the key would stay open
  // and the second CloseKey, which succeeds, would have nothing to close.
  EXPECT_EQ(registry.Key(), held);
  registry.CloseKey();
  EXPECT_EQ(registry.Status(), 0);
  EXPECT_EQ(registry.Key(), 0);
}

TEST_F(PortableRegistryTest, AnObjectWithoutAKeyEndsWithoutAPlatformCall) {
  platform::portable::FailCall("RegCloseKey", 1);
  { clsRegistry registry; }
  // The one refusal is still pending, so the object made no call.
  EXPECT_NE(platform::RegCloseKey(platform::HKEY_CURRENT_USER), 0);
  // The single refusal was used up by the line above, so this close goes through. Had the
  // destructor called RegCloseKey, the line above would have succeeded instead.
  EXPECT_EQ(platform::RegCloseKey(platform::HKEY_CURRENT_USER), 0);
}

TEST_F(PortableRegistryTest, CreateKeyClosesAHandleItOpenedBeforeReplacingIt) {
  clsRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kCurrentUser, "First"));
  // A copy of the handle, since the object is about to replace its own. Closing the copy later
  // must fail as invalid, which shows that the object has already closed it.
  auto opened = KeyFromLong(registry.Key());
  ASSERT_TRUE(registry.CreateKey("Child", true));
  EXPECT_EQ(platform::RegCloseKey(opened), platform::ERROR_INVALID_HANDLE);

  auto created = KeyFromLong(registry.Key());
  ASSERT_TRUE(registry.CreateKey("Second", false, kCurrentUser));
  // When the new key is not to be opened, the object ends up holding the root it was given, and
  // the child opened before is closed.
  EXPECT_EQ(registry.Key(), kCurrentUser);
  EXPECT_EQ(platform::RegCloseKey(created), platform::ERROR_INVALID_HANDLE);
}

TEST_F(PortableRegistryTest, AHandleGivenAsRootIsNotTheClasssToClose) {
  platform::HKEY other{};
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "Second", 0,
                                    platform::KEY_ALL_ACCESS, &other),
            0);
  {
    clsRegistry registry;
    // The object now holds a handle that the test opened and still owns.
    ASSERT_TRUE(registry.CreateKey("Below", false, LongFromKey(other)));
    ASSERT_TRUE(registry.CreateKey("Below", true));  // replaces the given handle
  }
  // Succeeds only if the handle is still open, so neither the replacement nor the end of the
  // object closed it.
  EXPECT_EQ(platform::RegCloseKey(other), 0);
}

TEST_F(PortableRegistryTest, ThisMachinesOwnNameIsTheLocalRegistry) {
  clsRegistry registry;
  // The computer name with two leading backslashes is the form for a remote registry, but this
  // machine's own name must lead to the local store.
  EXPECT_TRUE(registry.OpenKey(kCurrentUser, "First", std::int32_t{platform::KEY_ALL_ACCESS},
                               "\\\\" + platform::portable::LocalMachineName()));
  EXPECT_NE(registry.Key(), 0);
}

TEST_F(PortableRegistryTest, ChoosingAnotherStoreInvalidatesOpenHandles) {
  platform::HKEY key{};
  ASSERT_EQ(
      platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "First", 0, platform::KEY_READ, &key),
      0);
  // The handle keeps its value while the store behind it is replaced, so using it must give an
  // error and not reach a key in the new store.
  platform::portable::UseMemoryRegistry();
  DWORD subKeys = 0;
  EXPECT_EQ(platform::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr),
            platform::ERROR_INVALID_HANDLE);
  // The fresh store is empty.
  EXPECT_EQ(
      platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "First", 0, platform::KEY_READ, &key),
      platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(PortableRegistryTest, AReadOnlyStoreRefusesEveryChangingRight) {
  auto& store = platform::portable::UseMemoryRegistry();
  clsRegistry maker;
  ASSERT_TRUE(maker.CreateKey("Kept", true, kCurrentUser));
  ASSERT_TRUE(maker.WriteLongValue("Value", 1));
  maker.CloseKey();
  // The key and its value have to be written before this, as the store takes no changes
  // afterwards.
  store.SetWritable(false);

  // Full access is refused as well because it includes the writing rights. The refusal comes when
  // the key is opened, before any change is tried.
  const platform::REGSAM refused[] = {platform::KEY_ALL_ACCESS, platform::KEY_WRITE,
                                      platform::KEY_SET_VALUE,  platform::KEY_CREATE_SUB_KEY,
                                      0x00010000 /* DELETE */,  0x40000000 /* GENERIC_WRITE */};
  for (auto access : refused) {
    platform::HKEY key{};
    EXPECT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "Kept", 0, access, &key),
              platform::ERROR_ACCESS_DENIED)
        << access;
  }
  clsRegistry reader;
  EXPECT_TRUE(reader.OpenKey(kCurrentUser, "Kept", std::int32_t{platform::KEY_READ}));
  std::int32_t value = 0;
  EXPECT_TRUE(reader.ReadLongValue("Value", value));
  EXPECT_EQ(value, 1);
  // Through a root, which is open with every right, the store still refuses.
  clsRegistry root;
  // No key is opened with a refused right here, so the store has to check again at the change
  // itself, for creating as well as for deleting.
  EXPECT_FALSE(root.CreateKey("New", false, kCurrentUser));
  EXPECT_EQ(root.Status(), platform::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(root.DeleteKey("Kept"));
  EXPECT_EQ(root.Status(), platform::ERROR_ACCESS_DENIED);
}

}  // namespace
