// The registry class against whichever registry this build has: our own stores natively, the
// system's under Wine. The same cases must pass on both.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/registry.h"
#include "settings/cls_registry.h"
#include "tests/fixtures/registry_backend.h"

namespace {

using platform::DWORD;
using platform::HKEY;
using platform::LONG;

// The class takes and returns keys as 32-bit integers, so handles go in through LongFromKey and
// come back through KeyFromLong.
constexpr std::int32_t kCurrentUser = LongFromKey(platform::HKEY_CURRENT_USER);
constexpr std::int32_t kReadOnly = std::int32_t{platform::KEY_READ};
constexpr std::int32_t kSetValueOnly = std::int32_t{platform::KEY_SET_VALUE};

// Removes a key and everything below it.
void DeleteTree(HKEY parent, const std::string& name) {
  HKEY key{};
  if (platform::RegOpenKeyExA(parent, name.c_str(), 0, platform::KEY_ALL_ACCESS, &key) != 0) {
    return;
  }
  while (true) {
    char child[512];
    // The call replaces size with the length of the name it found, so the full room has to be set
    // again in each round.
    DWORD size = sizeof child;
    if (platform::RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr) != 0) {
      break;
    }
    // Deleting the child moves the next one to index 0, which is why the index above does not
    // advance.
    DeleteTree(key, child);
  }
  platform::RegCloseKey(key);
  // RegDeleteKeyA refuses a key that still has subkeys, so the key itself goes last.
  platform::RegDeleteKeyA(parent, name.c_str());
}

// The result of one raw read. The data is filled only when code is 0; after a failure it stays
// empty.
struct StoredValue {
  LONG code;
  DWORD type;
  std::vector<unsigned char> data;
};

// Runs each test once per registry named by registry_backend::Names(), below a scratch key of its
// own. The helpers call the platform functions directly through key_, so a test can prepare and
// check the registry without relying on the class it examines.
class ClsRegistryTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    registry_backend::Use(GetParam());
    std::random_device random;
    // The random name keeps runs that share one real registry apart. Creating this path also
    // creates TessaryTest when it is missing, and TearDown removes that again.
    scratch_ = "SOFTWARE\\TessaryTest\\" + std::to_string(random()) + std::to_string(random());
    DWORD disposition = 0;
    ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, scratch_.c_str(), 0, nullptr,
                                        0, platform::KEY_ALL_ACCESS, nullptr, &key_, &disposition),
              0);
  }

  void TearDown() override {
    platform::RegCloseKey(key_);
    DeleteTree(platform::HKEY_CURRENT_USER, scratch_);
    HKEY parent{};
    if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, "SOFTWARE", 0,
                                platform::KEY_ALL_ACCESS, &parent) == 0) {
      platform::RegDeleteKeyA(parent, "TessaryTest");  // only when no other run uses it
      platform::RegCloseKey(parent);
    }
    registry_backend::Release(GetParam());
  }

  // Opens the scratch key (or a path below it) in `registry`.
  bool Open(clsRegistry& registry, const std::string& below = "",
            std::int32_t access = std::int32_t{platform::KEY_ALL_ACCESS}) {
    return registry.OpenKey(kCurrentUser, below.empty() ? scratch_ : scratch_ + "\\" + below,
                            access);
  }

  // A path such as "Parent\\Child" creates both levels at once. The assertion ends only this
  // helper when it fails, not the test that called it; the same goes for Store.
  void MakeSubkey(const std::string& name) {
    HKEY key{};
    ASSERT_EQ(platform::RegCreateKeyExA(key_, name.c_str(), 0, nullptr, 0, platform::KEY_ALL_ACCESS,
                                        nullptr, &key, nullptr),
              0);
    platform::RegCloseKey(key);
  }

  void Store(const std::string& name, DWORD type, const std::vector<unsigned char>& data) {
    ASSERT_EQ(platform::RegSetValueExA(key_, name.c_str(), 0, type, data.data(),
                                       static_cast<DWORD>(data.size())),
              0);
  }
  void StoreText(const std::string& name, const std::string& text) {
    std::vector<unsigned char> data(text.begin(), text.end());
    // A REG_SZ normally counts its closing zero byte, so "abc" is stored as 4 bytes.
    data.push_back(0);
    Store(name, platform::REG_SZ, data);
  }

  // Reads through the fixture's own full-access handle, up to 1024 bytes. A failure is handed back
  // in code and does not fail the test by itself.
  StoredValue Stored(const std::string& name) {
    StoredValue value{};
    unsigned char data[1024];
    DWORD size = sizeof data;
    value.code = platform::RegQueryValueExA(key_, name.c_str(), nullptr, &value.type, data, &size);
    if (value.code == 0) value.data.assign(data, data + size);
    return value;
  }

  std::string scratch_;
  HKEY key_{};
};

TEST_P(ClsRegistryTest, ANewObjectHoldsNoKeyAndClosingItDoesNothing) {
  clsRegistry registry;
  EXPECT_EQ(registry.Key(), 0);
  EXPECT_EQ(registry.Status(), 0);
  registry.CloseKey();
  EXPECT_EQ(registry.Status(), 0);

  // With no key, CloseKey leaves the last code alone.
  EXPECT_FALSE(Open(registry, "Missing"));
  registry.CloseKey();
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_P(ClsRegistryTest, OpeningAMissingKeyFailsWithFileNotFound) {
  clsRegistry registry;
  EXPECT_FALSE(Open(registry, "Missing"));
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(registry.Key(), 0);
}

TEST_P(ClsRegistryTest, OpeningClosesTheHeldKeyFirstEvenWhenTheNewOpenFails) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  // The raw handle is kept as a probe: closing it again gives ERROR_INVALID_HANDLE only if the
  // object has already closed it. The failed open below must therefore have dropped the old key
  // before it looked for the new one.
  HKEY held = KeyFromLong(registry.Key());
  ASSERT_NE(registry.Key(), 0);

  EXPECT_FALSE(Open(registry, "Missing"));
  EXPECT_EQ(registry.Key(), 0);
  EXPECT_EQ(platform::RegCloseKey(held), platform::ERROR_INVALID_HANDLE);
}

TEST_P(ClsRegistryTest, AKeyIsClosedWhenItsObjectEnds) {
  HKEY held{};
  {
    // The inner scope ends the object without a CloseKey call, so the probe after it shows what
    // the destructor did.
    clsRegistry registry;
    ASSERT_TRUE(Open(registry));
    held = KeyFromLong(registry.Key());
  }
  EXPECT_EQ(platform::RegCloseKey(held), platform::ERROR_INVALID_HANDLE);
}

TEST_P(ClsRegistryTest, CloseKeyForgetsTheKey) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  HKEY held = KeyFromLong(registry.Key());
  registry.CloseKey();
  EXPECT_EQ(registry.Key(), 0);
  EXPECT_EQ(registry.Status(), 0);
  EXPECT_EQ(platform::RegCloseKey(held), platform::ERROR_INVALID_HANDLE);
}

TEST_P(ClsRegistryTest, ReadLongValueAppliesItsDefaultOnlyToAMissingValue) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));

  // With no default a missing value is a failure, and the caller's variable keeps what it held.
  std::int32_t value = 1234;
  EXPECT_FALSE(registry.ReadLongValue("Missing", value));
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(value, 1234);

  // Each default goes through VariantValue::ToLong. Halves go to the even integer, so 2.5 gives 2
  // but 3.5 gives 4, and the text "-1.5" gives -2; true counts as -1. The float 6.0f is promoted
  // to the double constructor.
  struct Case {
    settings::VariantValue fallback;
    std::int32_t expected;
  } cases[] = {{9, 9},
               {6.0f, 6},
               {2.5, 2},
               {3.5, 4},
               {-2.5, -2},
               {"12", 12},
               {" 7 ", 7},
               {true, -1},
               {false, 0},
               {"-1.5", -2},
               {-2147483647, -2147483647}};
  for (const auto& c : cases) {
    value = 0;
    EXPECT_TRUE(registry.ReadLongValue("Missing", value, c.fallback));
    // Taking the default counts as success, so the "not found" code of the read must be cleared.
    EXPECT_EQ(registry.Status(), 0);
    EXPECT_EQ(value, c.expected);
  }
}

TEST_P(ClsRegistryTest, ReadLongValueCopiesUpToFourBytesOfAnyType) {
  Store("Twenty", platform::REG_DWORD, {20, 0, 0, 0});
  Store("Eight", platform::REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
  Store("Short", platform::REG_DWORD, {7, 0});
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));

  std::int32_t value = 0;
  EXPECT_TRUE(registry.ReadLongValue("Twenty", value, 9));
  EXPECT_EQ(value, 20);
  EXPECT_TRUE(registry.ReadLongValue("TWENTY", value));  // names ignore case
  EXPECT_EQ(value, 20);

  // The value exists, so the default of 9 does not hide that its eight bytes do not fit into four.
  EXPECT_FALSE(registry.ReadLongValue("Eight", value, 9));
  EXPECT_EQ(registry.Status(), platform::ERROR_MORE_DATA);

  // A pattern with four different bytes shows which ones the read touches. The stored bytes 07 00
  // replace the low half 0x3344, the lowest byte first, and the high half 0x1122 stays.
  value = 0x11223344;
  EXPECT_TRUE(registry.ReadLongValue("Short", value));
  EXPECT_EQ(value, 0x11220007);  // only the low bytes are filled
}

TEST_P(ClsRegistryTest, ReadValueTypeReportsTypeAndSizeAndLeavesTheOutputsOfAMissingValue) {
  Store("Eight", platform::REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
  StoreText("Text", "abc");
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));

  std::int32_t type = -1, size = -1;
  EXPECT_TRUE(registry.ReadValueType("Eight", type, size));
  EXPECT_EQ(type, std::int32_t{platform::REG_BINARY});
  EXPECT_EQ(size, 8);
  EXPECT_TRUE(registry.ReadValueType("TEXT", type, size));
  EXPECT_EQ(type, std::int32_t{platform::REG_SZ});
  EXPECT_EQ(size, 4);

  // type and size still hold REG_SZ and 4 from the read of "TEXT", so these checks would notice a
  // failed read that resets them.
  EXPECT_FALSE(registry.ReadValueType("Missing", type, size));
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(type, std::int32_t{platform::REG_SZ});
  EXPECT_EQ(size, 4);
}

TEST_P(ClsRegistryTest, ReadStringValueGrowsItsBufferForLongText) {
  // At 300 letters the text needs more than one 256-byte buffer. The first and last letters differ
  // from the rest, so a lost start or end shows.
  std::string longText(300, 'x');
  longText[0] = 'a';
  longText[299] = 'z';
  StoreText("Long", longText);
  // No bytes at all, not even a closing zero: the read must still succeed and give an empty text.
  Store("Empty", platform::REG_SZ, {});
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));

  std::string text;
  EXPECT_TRUE(registry.ReadStringValue("Long", text));
  EXPECT_EQ(text, longText);
  EXPECT_TRUE(registry.ReadStringValue("Empty", text));
  EXPECT_EQ(text, "");
  // Either side of a buffer's end, the zero byte included.
  for (std::size_t length : {255u, 256u, 511u, 512u, 1000u}) {
    // StoreText adds the zero byte, so 255 letters take exactly 256 bytes and 256 letters take
    // 257; 511 and 512 do the same around 512 bytes.
    std::string stored(length, 'k');
    stored.back() = 'e';
    StoreText("Edge", stored);
    EXPECT_TRUE(registry.ReadStringValue("Edge", text)) << length;
    EXPECT_EQ(text, stored) << length;
  }

  // Unlike ReadLongValue, a text read without a default succeeds on a missing value: it gives the
  // empty text, replaces what the variable held and leaves status 0.
  text = "unchanged";
  EXPECT_TRUE(registry.ReadStringValue("Missing", text));
  EXPECT_EQ(text, "");
  EXPECT_EQ(registry.Status(), 0);
  EXPECT_TRUE(registry.ReadStringValue("Missing", text, "fallback"));
  EXPECT_EQ(text, "fallback");
}

TEST_P(ClsRegistryTest, ReadStringValueReadsFromAnotherRootWithoutChangingTheKey) {
  std::random_device random;
  std::string name = "TessaryTest" + std::to_string(random());
  // The array includes the closing zero, so sizeof data is 5.
  const unsigned char data[] = "root";
  ASSERT_EQ(platform::RegSetValueExA(platform::HKEY_CURRENT_USER, name.c_str(), 0, platform::REG_SZ,
                                     data, sizeof data),
            0);
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  // Compared again at the end: a read that names its own root must leave the object's current key
  // as it was.
  std::int32_t held = registry.Key();

  std::string text;
  bool read = registry.ReadStringValue(name, text, "", kCurrentUser);
  // The value lies directly under HKEY_CURRENT_USER, where TearDown does not look, so it is
  // deleted here before the results are checked.
  platform::RegDeleteValueA(platform::HKEY_CURRENT_USER, name.c_str());
  EXPECT_TRUE(read);
  EXPECT_EQ(text, "root");
  EXPECT_EQ(registry.Key(), held);
}

TEST_P(ClsRegistryTest, ReadBooleanValueLooksAtTheFirstLetter) {
  StoreText("Upper", "Y");
  StoreText("No", "n");
  StoreText("Long", "yes");
  Store("Pair", platform::REG_BINARY, {'y', 'n'});  // two letters, no zero byte: the first decides
  Store("Nothing", platform::REG_BINARY, {});
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));

  bool value = false;
  EXPECT_TRUE(registry.ReadBooleanValue("Upper", value));
  EXPECT_TRUE(value);
  EXPECT_TRUE(registry.ReadBooleanValue("No", value));
  EXPECT_FALSE(value);
  EXPECT_TRUE(registry.ReadBooleanValue("Pair", value));
  EXPECT_TRUE(value);
  // A present value without data is not a missing one: the default true is ignored and the empty
  // buffer reads as false.
  EXPECT_TRUE(registry.ReadBooleanValue("Nothing", value, true));  // present: no default
  EXPECT_FALSE(value);

  // Only two bytes fit: longer data fails and the untouched buffer reads as false.
  value = true;
  // "yes" was stored with its zero byte, four bytes in all, so it does not fit although its first
  // letter would mean true.
  EXPECT_FALSE(registry.ReadBooleanValue("Long", value));
  EXPECT_EQ(registry.Status(), platform::ERROR_MORE_DATA);
  EXPECT_FALSE(value);
}

TEST_P(ClsRegistryTest, ReadBooleanValueOfAMissingValueTakesItsDefault) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  // A default counts as true when it is the single letter y in either case, or equals the boolean
  // true, which is -1 as a number. So "-1" passes, while 1 does not, and neither does "True",
  // which reads as no number. "yes" is false here as well.
  struct Case {
    settings::VariantValue fallback;
    bool expected;
  } cases[] = {{"Y", true},  {"y", true},  {true, true},   {-1, true},
               {"-1", true}, {-1.0, true}, {false, false}, {"yes", false},
               {"n", false}, {1, false},   {"True", false}};
  for (const auto& c : cases) {
    // Starting from the opposite answer makes a read that never writes its output fail the check.
    bool value = !c.expected;
    EXPECT_TRUE(registry.ReadBooleanValue("Missing", value, c.fallback));
    EXPECT_EQ(registry.Status(), 0);
    EXPECT_EQ(value, c.expected);
  }

  // Without a default the read fails, yet the output is still set to false. ReadLongValue leaves
  // its output alone in the same case.
  bool value = true;
  EXPECT_FALSE(registry.ReadBooleanValue("Missing", value));
  EXPECT_FALSE(value);
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_P(ClsRegistryTest, WritersStoreTheDocumentedTypesAndBytes) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  EXPECT_TRUE(registry.WriteBooleanValue("Flag", true));
  EXPECT_TRUE(registry.WriteBooleanValue("Off", false));
  EXPECT_TRUE(registry.WriteStringValue("Text", "abc"));
  EXPECT_TRUE(registry.WriteLongValue("Minus", -1));

  auto flag = Stored("Flag");
  EXPECT_EQ(flag.type, platform::REG_SZ);
  // One letter and the zero byte: just the two bytes that ReadBooleanValue has room for.
  EXPECT_EQ(flag.data, (std::vector<unsigned char>{'y', 0}));
  EXPECT_EQ(Stored("Off").data, (std::vector<unsigned char>{'n', 0}));
  auto text = Stored("Text");
  EXPECT_EQ(text.type, platform::REG_SZ);
  EXPECT_EQ(text.data, (std::vector<unsigned char>{'a', 'b', 'c', 0}));
  auto minus = Stored("Minus");
  EXPECT_EQ(minus.type, platform::REG_DWORD);
  // -1 has all 32 bits set, so it is stored as four 0xFF bytes.
  EXPECT_EQ(minus.data, (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF}));

  bool on = false;
  EXPECT_TRUE(registry.ReadBooleanValue("Flag", on));
  EXPECT_TRUE(on);
  std::string back;
  EXPECT_TRUE(registry.ReadStringValue("Text", back));
  EXPECT_EQ(back, "abc");
}

TEST_P(ClsRegistryTest, OverwritingAValueKeepsTheSpellingOfItsName) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  ASSERT_TRUE(registry.WriteLongValue("Mixed", 1));
  ASSERT_TRUE(registry.WriteLongValue("MIXED", 2));
  std::string names;
  EXPECT_TRUE(registry.GetValues(names));
  // The list holds a zero after each name, here 5 letters and 1 zero. The length must be given,
  // because a string built from the literal alone would end at the first zero.
  EXPECT_EQ(names, std::string("Mixed\0", 6));
  std::int32_t value = 0;
  EXPECT_TRUE(registry.ReadLongValue("mixed", value));
  EXPECT_EQ(value, 2);
}

TEST_P(ClsRegistryTest, GetKeysListsSubkeysInTheRegistrysOrder) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  // The old content shows that a key without subkeys clears the list and does not leave it as it
  // was.
  std::string names = "stale";
  EXPECT_TRUE(registry.GetKeys(names));
  EXPECT_EQ(names, "");
  // The listing runs until the registry has no more names, so this code is the normal end and goes
  // together with a true result.
  EXPECT_EQ(registry.Status(), platform::ERROR_NO_MORE_ITEMS);

  // Created out of order and in mixed case. The result A, b, C ignores case; by plain byte values
  // b would come after C.
  MakeSubkey("b");
  MakeSubkey("A");
  MakeSubkey("C");
  EXPECT_TRUE(registry.GetKeys(names));
  EXPECT_EQ(names, std::string("A\0b\0C\0", 6));
  EXPECT_EQ(registry.Status(), platform::ERROR_NO_MORE_ITEMS);

  std::int32_t count = 0;
  EXPECT_TRUE(registry.CountKeys(count));
  EXPECT_EQ(count, 3);
}

TEST_P(ClsRegistryTest, NamesSortWithLettersFoldedToLowerCase) {
  // The signs between the upper-case and lower-case letters settle which way case is folded. '['
  // is 0x5B and '_' is 0x5F: both come before 'a' at 0x61, so "[x" leads and "a_" precedes "aB".
  // Folded to upper case, with 'A' at 0x41 and 'B' at 0x42, both would come later.
  for (const char* name : {"b", "A", "a_", "aB", "[x", "C"}) MakeSubkey(name);
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  std::string names;
  EXPECT_TRUE(registry.GetKeys(names));
  EXPECT_EQ(names, std::string("[x\0A\0a_\0aB\0b\0C\0", 15));
}

TEST_P(ClsRegistryTest, GetKeyByValueGivesOneNameAndLeavesItPastTheEnd) {
  MakeSubkey("Alpha");
  MakeSubkey("Beta");
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  std::string name;
  // The index counts from 0, so 1 is the second subkey and 2 is already past the end.
  EXPECT_TRUE(registry.GetKeyByValue(name, 1));
  EXPECT_EQ(name, "Beta");
  EXPECT_FALSE(registry.GetKeyByValue(name, 2));
  EXPECT_EQ(registry.Status(), platform::ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(name, "Beta");
}

TEST_P(ClsRegistryTest, GetValuesStopsAtAValueWhoseDataOrNameDoesNotFit) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  std::string names;
  EXPECT_TRUE(registry.GetValues(names));
  EXPECT_EQ(names, "");

  StoreText("A", "1");
  // 256 bytes of data are the most that still fit; the 257 bytes of "C" below are one too many.
  Store("B", platform::REG_BINARY, std::vector<unsigned char>(256, 7));
  EXPECT_TRUE(registry.GetValues(names));
  EXPECT_EQ(names, std::string("A\0B\0", 4));

  Store("C", platform::REG_BINARY, std::vector<unsigned char>(257, 7));
  StoreText("D", "1");
  EXPECT_FALSE(registry.GetValues(names));
  EXPECT_EQ(registry.Status(), platform::ERROR_MORE_DATA);
  // The names found before the failure are kept. "D" would fit, but it comes after "C" and is not
  // reached.
  EXPECT_EQ(names, std::string("A\0B\0", 4));

  // "C" has to go first, or the listing would stop at it and the long name would never be tested.
  // With 255 letters and the zero, that name fills 256 bytes exactly.
  ASSERT_TRUE(registry.DeleteValue("C"));
  StoreText(std::string(255, 'n'), "1");
  EXPECT_TRUE(registry.GetValues(names));
  StoreText("M" + std::string(255, 'n'), "1");  // 256 characters: no room for the zero
  EXPECT_FALSE(registry.GetValues(names));
  EXPECT_EQ(registry.Status(), platform::ERROR_MORE_DATA);
}

TEST_P(ClsRegistryTest, CreateKeyOpensAnExistingKeyAsANewHandle) {
  MakeSubkey("Existing");
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  std::int32_t parent = registry.Key();
  EXPECT_TRUE(registry.CreateKey("EXISTING", true));
  EXPECT_NE(registry.Key(), 0);
  EXPECT_NE(registry.Key(), parent);
  // Writing through the new handle and reading through a second object shows that the handle
  // belongs to the existing key, found in spite of the different case, and not to its parent.
  ASSERT_TRUE(registry.WriteLongValue("Through", 5));

  clsRegistry reader;
  ASSERT_TRUE(Open(reader, "Existing"));
  std::int32_t value = 0;
  EXPECT_TRUE(reader.ReadLongValue("Through", value));
  EXPECT_EQ(value, 5);
}

TEST_P(ClsRegistryTest, CreateKeyWithARootAndNoMakeCurrentLeavesTheRootCurrent) {
  clsRegistry registry;
  // Both levels are missing and are created in one call. With false as the second argument the
  // object does not move to the new key but keeps the root it was given.
  EXPECT_TRUE(registry.CreateKey(scratch_ + "\\Made\\Deeper", false, kCurrentUser));
  EXPECT_EQ(registry.Key(), kCurrentUser);

  clsRegistry reader;
  EXPECT_TRUE(Open(reader, "made\\deeper"));
  char keyClass[16] = {};
  DWORD keyClassSize = sizeof keyClass;
  EXPECT_EQ(platform::RegQueryInfoKeyA(KeyFromLong(reader.Key()), keyClass, &keyClassSize, nullptr,
                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr),
            0);
  // The file keeps the export format, which has no place for a key's class.
  if (GetParam() != "file") {
    EXPECT_STREQ(keyClass, "1");
  }
  std::string names;
  ASSERT_TRUE(Open(reader));
  EXPECT_TRUE(reader.GetKeys(names));
  // Only direct subkeys are listed, so "Deeper" does not appear. The name keeps the case it was
  // created with, although it was opened in lower case above.
  EXPECT_EQ(names, std::string("Made\0", 5));
}

TEST_P(ClsRegistryTest, CreateKeyBelowTheObjectsOwnKeyGivenAsTheRoot) {
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  std::int32_t held = registry.Key();
  // The root passed in is the very handle the object holds, so it must not be closed on the way;
  // the write below would fail on a closed key.
  EXPECT_TRUE(registry.CreateKey("Made", false, held));
  EXPECT_EQ(registry.Key(), held);
  EXPECT_TRUE(registry.WriteLongValue("Still", 1));  // the held key is still open

  // With true the object moves on to the new key, so its handle changes and the next write lands
  // in "Deeper".
  EXPECT_TRUE(registry.CreateKey("Made\\Deeper", true, held));
  EXPECT_NE(registry.Key(), held);
  EXPECT_TRUE(registry.WriteLongValue("Below", 2));
  clsRegistry reader;
  std::int32_t value = 0;
  ASSERT_TRUE(Open(reader, "Made\\Deeper"));
  EXPECT_TRUE(reader.ReadLongValue("Below", value));
  EXPECT_EQ(value, 2);
}

TEST_P(ClsRegistryTest, MembersWithoutAKeyGetInvalidHandle) {
  clsRegistry registry;
  std::int32_t value = 3;
  std::string text, names;
  bool flag = true;
  // Defaults are passed on purpose: they stand in for a missing value only, so with no key the
  // calls must still fail. Each call is checked for its own status right after it runs.
  const std::pair<const char*, std::function<bool()>> calls[] = {
      {"ReadLongValue", [&] { return registry.ReadLongValue("XBlocks", value, 9); }},
      {"WriteLongValue", [&] { return registry.WriteLongValue("XBlocks", value); }},
      {"ReadStringValue", [&] { return registry.ReadStringValue("Name", text, "fallback"); }},
      {"ReadBooleanValue", [&] { return registry.ReadBooleanValue("Flag", flag, true); }},
      {"GetKeys", [&] { return registry.GetKeys(names); }},
      {"OpenKey on root 0", [&] { return registry.OpenKey(0, "SOFTWARE"); }},
  };
  for (const auto& [name, call] : calls) {
    EXPECT_FALSE(call()) << name;
    EXPECT_EQ(registry.Status(), platform::ERROR_INVALID_HANDLE) << name;
  }
  // Neither the default 9 nor a zero has replaced the starting value.
  EXPECT_EQ(value, 3);
  // The text and yes/no reads keep what their untouched buffers hold.
  EXPECT_EQ(text, std::string(256, ' '));
  EXPECT_FALSE(flag);
}

TEST_P(ClsRegistryTest, AccessMasksAreHonoured) {
  Store("Value", platform::REG_DWORD, {1, 0, 0, 0});
  MakeSubkey("Sub");
  clsRegistry reader;
  ASSERT_TRUE(Open(reader, "", kReadOnly));
  std::int32_t value = 0;
  EXPECT_TRUE(reader.ReadLongValue("Value", value));
  EXPECT_FALSE(reader.WriteLongValue("Value", 2));
  EXPECT_EQ(reader.Status(), platform::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(reader.DeleteValue("Value"));
  EXPECT_EQ(reader.Status(), platform::ERROR_ACCESS_DENIED);

  clsRegistry writer;
  // KEY_SET_VALUE alone allows writing but neither reading values nor listing subkeys. The default
  // 9 does not turn the refused read into a success.
  ASSERT_TRUE(Open(writer, "", kSetValueOnly));
  EXPECT_TRUE(writer.WriteLongValue("Value", 3));
  EXPECT_FALSE(writer.ReadLongValue("Value", value, 9));
  EXPECT_EQ(writer.Status(), platform::ERROR_ACCESS_DENIED);
  std::string names;
  EXPECT_FALSE(writer.GetKeys(names));
  EXPECT_EQ(writer.Status(), platform::ERROR_ACCESS_DENIED);
  // Checked through the fixture's handle, because this object may not read back what it wrote.
  EXPECT_EQ(Stored("Value").data, (std::vector<unsigned char>{3, 0, 0, 0}));
}

TEST_P(ClsRegistryTest, DeleteKeyRefusesAKeyWithSubkeys) {
  MakeSubkey("Parent\\Child");
  clsRegistry registry;
  ASSERT_TRUE(Open(registry));
  EXPECT_FALSE(registry.DeleteKey("Parent"));
  EXPECT_EQ(registry.Status(), platform::ERROR_ACCESS_DENIED);
  EXPECT_FALSE(registry.DeleteKey("Missing"));
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
  // A path below the open key works too, in any case. With the child gone the parent has no
  // subkeys left, so the next call can delete it.
  EXPECT_TRUE(registry.DeleteKey("PARENT\\child"));
  EXPECT_TRUE(registry.DeleteKey("Parent"));
  // Starts at -1 so that the 0 expected below must come from the call.
  std::int32_t count = -1;
  EXPECT_TRUE(registry.CountKeys(count));
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(registry.DeleteValue("Missing"));
  EXPECT_EQ(registry.Status(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_P(ClsRegistryTest, AKeyDeletedElsewhereIsReportedAsDeleted) {
  MakeSubkey("Doomed");
  clsRegistry holder;
  // This handle stays open while the other object deletes the key under it.
  ASSERT_TRUE(Open(holder, "Doomed"));
  clsRegistry deleter;
  ASSERT_TRUE(Open(deleter));
  ASSERT_TRUE(deleter.DeleteKey("Doomed"));

  // The Windows code ERROR_KEY_DELETED. It differs from ERROR_FILE_NOT_FOUND, so the default 9 in
  // the read below is not applied.
  constexpr std::int32_t kKeyDeleted = 1018;
  std::int32_t value = 0;
  EXPECT_FALSE(holder.ReadLongValue("Any", value, 9));
  EXPECT_EQ(holder.Status(), kKeyDeleted);
  EXPECT_FALSE(holder.WriteLongValue("Any", 1));
  EXPECT_EQ(holder.Status(), kKeyDeleted);
}

TEST_P(ClsRegistryTest, ARemoteComputerIsRefusedAndTheLocalOneNamedByNothing) {
  StoreText("Here", "local");
  clsRegistry registry;
  EXPECT_FALSE(registry.OpenKey(kCurrentUser, scratch_, std::int32_t{platform::KEY_ALL_ACCESS},
                                "\\\\no-such-computer"));
  EXPECT_EQ(registry.Status(), platform::ERROR_BAD_NETPATH);
  EXPECT_EQ(registry.Key(), 0);

  // Null and the empty text both mean the local computer, and the root comes back as it was passed
  // in.
  HKEY root{};
  EXPECT_EQ(platform::RegConnectRegistryA(nullptr, platform::HKEY_CURRENT_USER, &root), 0);
  EXPECT_EQ(root, platform::HKEY_CURRENT_USER);
  EXPECT_EQ(platform::RegConnectRegistryA("", platform::HKEY_CURRENT_USER, &root), 0);
  EXPECT_EQ(root, platform::HKEY_CURRENT_USER);
}

TEST_P(ClsRegistryTest, ThePlatformReportsSizesAsTheClassExpects) {
  StoreText("Text", "abc");
  // Text stored without its zero byte (the byte after the given length is not zero either).
  const unsigned char bare[] = {'x', 'y', 'z'};
  ASSERT_EQ(platform::RegSetValueExA(key_, "Bare", 0, platform::REG_SZ, bare, 2), 0);
  DWORD size = 0;
  DWORD type = 0;
  // With no buffer the call only reports the type and the size needed, closing zero included.
  EXPECT_EQ(platform::RegQueryValueExA(key_, "Text", nullptr, &type, nullptr, &size), 0);
  EXPECT_EQ(size, 4u);
  unsigned char small[2] = {'-', '-'};
  size = sizeof small;
  EXPECT_EQ(platform::RegQueryValueExA(key_, "Text", nullptr, &type, small, &size),
            platform::ERROR_MORE_DATA);
  // When the buffer is too small, size is raised from the 2 bytes offered to the 4 needed, which
  // tells a caller how far to grow.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, platform::REG_SZ);

  // Text without its zero byte is handed out with one where there is room, not counted.
  unsigned char data[8];
  // Filled with a visible byte, so that a zero at data[2] can only have been written by the call.
  std::memset(data, '-', sizeof data);
  size = sizeof data;
  EXPECT_EQ(platform::RegQueryValueExA(key_, "Bare", nullptr, nullptr, data, &size), 0);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(data[2], 0);
  std::memset(data, '-', sizeof data);
  // Only the two letters fit now, so the call succeeds without adding a zero and the third byte
  // stays as it was.
  size = 2;
  EXPECT_EQ(platform::RegQueryValueExA(key_, "Bare", nullptr, nullptr, data, &size), 0);
  EXPECT_EQ(data[2], '-');

  char name[4];
  DWORD nameSize = 1;
  MakeSubkey("Sub");
  EXPECT_EQ(platform::RegEnumKeyExA(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            platform::ERROR_MORE_DATA);
  // Listing subkeys differs from reading a value: on ERROR_MORE_DATA the size stays at the 1
  // passed in and does not tell the room needed. On success it gives the length without the zero,
  // 3 for "Sub", though the buffer needs 4.
  EXPECT_EQ(nameSize, 1u);
  nameSize = sizeof name;
  EXPECT_EQ(platform::RegEnumKeyExA(key_, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(nameSize, 3u);
  EXPECT_STREQ(name, "Sub");
}

INSTANTIATE_TEST_SUITE_P(Registries, ClsRegistryTest, testing::ValuesIn(registry_backend::Names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The registry's name becomes the end of each test's name, where
                           // GoogleTest accepts only letters, digits and underscores, and no name
                           // twice.
                           return info.param;
                         });

}  // namespace
