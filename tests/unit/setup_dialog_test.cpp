/*
 * Plays a scripted user against the setup dialog and checks what it shows, where the focus goes,
 * what it stores and what it asks of the shell. A test queues its actions first; showing the form
 * then plays them, and the record of the shown form is read afterwards. The helpers reach the
 * registry without the settings code, so they also see a key that the dialog treats as absent.
 * Script, registry and headless state are shared by the whole process, which is why SetUp renews
 * them and a loop that shows several dialogs resets the script for each.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "common/dword_bytes.h"
#include "platform/constants.h"
#include "platform/portable/backends/headless.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/backends/toolkit/scripted/scripted.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/seams/toolkit.h"
#include "platform/registry.h"
#include "settings/frm_setup.h"
#include "settings/frm_setup_form.h"
#include "settings/settings_store.h"

namespace {

using platform::HKEY_CURRENT_USER;
using scripted::Key;

bool KeyExists() {
  platform::HKEY key{};
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, settings::kSettingsKey, 0, platform::KEY_READ,
                              &key) != 0)
    return false;
  platform::RegCloseKey(key);
  return true;
}

// Takes any type and any bytes, so a test can store values the dialog would not write. The
// assertions leave only this function when they fail, and need it to return void.
void StoreRaw(const char* name, platform::DWORD type, const std::vector<unsigned char>& data) {
  platform::HKEY key{};
  ASSERT_EQ(platform::RegCreateKeyExA(HKEY_CURRENT_USER, settings::kSettingsKey, 0, nullptr,
                                      platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                                      nullptr, &key, nullptr),
            0);
  ASSERT_EQ(platform::RegSetValueExA(key, name, 0, type, data.data(),
                                     static_cast<platform::DWORD>(data.size())),
            0);
  platform::RegCloseKey(key);
}

void StoreLong(const char* name, std::int32_t value) {
  const auto bytes = common::DwordBytes(static_cast<std::uint32_t>(value));
  StoreRaw(name, platform::REG_DWORD, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

// Besides the value it checks that what is stored is a four-byte REG_DWORD, so each comparison
// with a saved count also covers the form it was saved in. A missing key or value gives nullopt.
std::optional<std::int32_t> StoredLong(const char* name) {
  platform::HKEY key{};
  if (platform::RegOpenKeyExA(HKEY_CURRENT_USER, settings::kSettingsKey, 0, platform::KEY_READ,
                              &key) != 0)
    return std::nullopt;
  std::int32_t value = 0;
  platform::DWORD type = 0;
  platform::DWORD size = sizeof value;
  platform::LONG result = platform::RegQueryValueExA(
      key, name, nullptr, &type, reinterpret_cast<unsigned char*>(&value), &size);
  platform::RegCloseKey(key);
  if (result != 0) return std::nullopt;
  EXPECT_EQ(type, platform::REG_DWORD);
  EXPECT_EQ(size, 4u);
  return value;
}

class SetupDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset(1024, 768);
    scripted::Reset();
    store_ = &platform::portable::UseMemoryRegistry();
    ASSERT_FALSE(KeyExists());
  }

  platform::portable::MemoryStore* store_ = nullptr;

  // Shows the dialog with the script given so far and returns what was shown.
  const scripted::ShownForm& Run() {
    frmSetup form;
    form.Show();
    // One shown form is expected, so a loop must call scripted::Reset before each Run. The
    // returned record belongs to the scripted toolkit and outlives the local form.
    EXPECT_EQ(scripted::Shown().size(), 1u);
    EXPECT_EQ(scripted::ActionsLeft(), 0) << "the dialog closed before the script ended";
    return scripted::Shown().back();
  }
};

TEST_F(SetupDialog, FirstStartShowsNineAndOkStoresItInANewKey) {
  scripted::Click("cmdOk");
  const auto& shown = Run();
  EXPECT_TRUE(shown.modal);
  EXPECT_EQ(shown.owner, platform::HWND{});
  EXPECT_EQ(shown.form.caption, "Screen Tessary");
  EXPECT_EQ(shown.valuesWhenShown.at("hscrBlocks"), 9);
  EXPECT_EQ(shown.focus.front(), "cmdOk");
  EXPECT_TRUE(shown.unloaded);
  EXPECT_EQ(shown.saveFailures, 0);
  EXPECT_EQ(StoredLong("XBlocks"), 9);
  EXPECT_EQ(StoredLong("YBlocks"), std::nullopt) << "the dialog writes XBlocks only";
}

TEST_F(SetupDialog, EnterSavesThroughTheDefaultButton) {
  scripted::PressKey(Key::Enter);
  EXPECT_TRUE(Run().unloaded);
  EXPECT_EQ(StoredLong("XBlocks"), 9);
}

TEST_F(SetupDialog, LeavingWithoutOkLeavesAMissingKeyMissing) {
  // The ways are functions because their actions must be queued after the reset inside the loop.
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Cancel", [] { scripted::Click("cmdCancel"); }},
      {"Esc", [] { scripted::PressKey(Key::Escape); }},
      {"close box", [] { scripted::ClickCloseBox(); }},
      {"Enter on a focused Cancel",
       [] {
         // Tab moves the focus from cmdOk to cmdCancel, and Enter then presses the focused button
         // rather than the default one.
         scripted::PressKey(Key::Tab);
         scripted::PressKey(Key::Enter);
       }},
      {"Alt+B then Enter",
       [] {
         // Alt+B lands on cmdCancel, so Enter cancels here too.
         scripted::PressAltKey('b');
         scripted::PressKey(Key::Enter);
       }},
      {"moved, then Esc",
       [] {
         scripted::ClickTrough("hscrBlocks", true);
         scripted::PressKey(Key::Escape);
       }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    scripted::Reset();
    leave();
    EXPECT_TRUE(Run().unloaded);
    EXPECT_FALSE(KeyExists());
  }
}

TEST_F(SetupDialog, KeyboardFocusFollowsTheTabOrderAndTheAccessKey) {
  scripted::PressKey(Key::Tab);
  scripted::PressKey(Key::Tab);
  scripted::PressKey(Key::Tab);
  scripted::PressKey(Key::ShiftTab);
  scripted::PressAltKey('B');
  scripted::PressKey(Key::Escape);
  const auto& shown = Run();
  // The list opens with the focus at the start, then has one entry per key: three tabs run through
  // cmdCancel and hscrBlocks back to cmdOk, Shift+Tab returns to the bar, Alt+B goes to cmdCancel,
  // and Escape records cmdCancel once more.
  EXPECT_EQ(shown.focus, (std::vector<std::string>{"cmdOk", "cmdCancel", "hscrBlocks", "cmdOk",
                                                   "hscrBlocks", "cmdCancel", "cmdCancel"}));
}

TEST_F(SetupDialog, ScrollBarActionsAndKeysAskForTheirScrollRequests) {
  // The key pressed once the focus is on the bar (two tabs from the first button).
  auto onTheBar = [](Key key) {
    // Captures the key by value, since the script runs after the outer lambda has returned.
    return [key] {
      scripted::PressKey(Key::Tab);
      scripted::PressKey(Key::Tab);
      scripted::PressKey(key);
    };
  };
  // Every case starts from 9. An arrow moves by 1 and a trough click or page key by 8, so right
  // gives 17, while left would give 1 and stops at 3, the low end; End goes to 40, the high end.
  struct Case {
    const char* name;
    std::function<void()> script;
    std::int32_t stored;
  } cases[] = {
      {"one right arrow click", [] { scripted::ClickArrow("hscrBlocks", true); }, 10},
      {"one left arrow click", [] { scripted::ClickArrow("hscrBlocks", false); }, 8},
      {"one trough click right", [] { scripted::ClickTrough("hscrBlocks", true); }, 17},
      {"one trough click left", [] { scripted::ClickTrough("hscrBlocks", false); }, 3},
      {"thumb dragged", [] { scripted::DragThumb("hscrBlocks", 25); }, 25},
      {"Right key", onTheBar(Key::Right), 10},
      {"Down key", onTheBar(Key::Down), 10},
      {"Left key", onTheBar(Key::Left), 8},
      {"Up key", onTheBar(Key::Up), 8},
      {"Page Down key", onTheBar(Key::PageDown), 17},
      {"Page Up key", onTheBar(Key::PageUp), 3},
      {"Home key", onTheBar(Key::Home), 3},
      {"End key", onTheBar(Key::End), 40},
      {"Right key on a button does nothing", [] { scripted::PressKey(Key::Right); }, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Reset();
    // Without a new registry a case would start from the count the case before it saved.
    platform::portable::UseMemoryRegistry();
    c.script();
    // Enter on the focused scroll bar still clicks the default button.
    scripted::PressKey(Key::Enter);
    EXPECT_TRUE(Run().unloaded);
    EXPECT_EQ(StoredLong("XBlocks"), c.stored);
  }
}

TEST_F(SetupDialog, AddressClickOpensTheHomePageAndLeavesTheDialogOpen) {
  scripted::Click("lblURL");
  scripted::Click("lblURL");
  scripted::DoubleClick("lblURL");  // opens it once
  // The form is made here and not in Run, so it is still alive while its record is checked. No
  // action closes the dialog: Show returns once the script is used up.
  frmSetup form;
  form.Show();
  const auto& shown = scripted::Shown().back();
  EXPECT_FALSE(shown.unloaded) << "the dialog stays open after the address clicks";
  EXPECT_EQ(shown.actionsPlayed, 3);
  const auto& requests = headless::ShellRequests();
  ASSERT_EQ(requests.size(), 3u);
  // The expected address is taken from the label itself, so the test holds whichever address the
  // form carries.
  auto address =
      std::ranges::find(shown.form.controls, "lblURL", &platform::ControlDescription::name);
  ASSERT_NE(address, shown.form.controls.end());
  for (const auto& request : requests) {
    EXPECT_EQ(request.owner, shown.handle);
    EXPECT_NE(request.owner, platform::HWND{});
    EXPECT_EQ(request.operation, std::nullopt);
    EXPECT_EQ(request.file, address->text) << "the address the label shows";
    EXPECT_EQ(request.parameters, std::nullopt);
    EXPECT_EQ(request.directory, std::nullopt);
    EXPECT_EQ(request.showCommand, platform::SW_SHOWNORMAL);
  }
  EXPECT_FALSE(KeyExists());
}

TEST_F(SetupDialog, AddressLabelShowsTheAddressItOpens) {
  const platform::ControlDescription* label = nullptr;
  for (const auto& control : setup_form::Description().controls) {
    if (control.name == "lblURL") label = &control;
  }
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text.starts_with("http://") || label->text.starts_with("https://"))
      << label->text;
  // A click passes the whole label text to the shell, so a space or a quote would mean it held
  // more than an address.
  EXPECT_EQ(label->text.find_first_of(" \t\"'<>"), std::string::npos) << "one address, as shown";
}

TEST_F(SetupDialog, SavingLeavesAStoredRowCountAlone) {
  StoreLong("XBlocks", 20);
  StoreLong("YBlocks", 4);
  scripted::ClickTrough("hscrBlocks", true);
  scripted::Click("cmdOk");
  EXPECT_EQ(Run().valuesWhenShown.at("hscrBlocks"), 20);
  EXPECT_EQ(StoredLong("XBlocks"), 28);
  EXPECT_EQ(StoredLong("YBlocks"), 4);
}

// The dialog starts from the saver's own column count, at the nearer end of its range where the
// saver uses more or fewer; a value the saver replaces by its default starts from the default.
TEST_F(SetupDialog, StoredCountOutsideTheRangeIsShownInRange) {
  // The bytes are little-endian, so 3, 0, 1, 0 is 65536 + 3. Cut to 16 bits it would read 3; the
  // expected 40 shows that the full value is limited. Counts 1 and 2 rise to 3, while 0, negative
  // numbers and binary data of the wrong length are replaced by 9.
  struct Case {
    const char* name;
    platform::DWORD type;
    std::vector<unsigned char> data;
    std::int16_t shown;
  } cases[] = {
      {"3", platform::REG_DWORD, {3, 0, 0, 0}, 3},
      {"40", platform::REG_DWORD, {40, 0, 0, 0}, 40},
      {"2", platform::REG_DWORD, {2, 0, 0, 0}, 3},
      {"1", platform::REG_DWORD, {1, 0, 0, 0}, 3},
      {"0", platform::REG_DWORD, {0, 0, 0, 0}, 9},
      {"-1", platform::REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 9},
      {"41", platform::REG_DWORD, {41, 0, 0, 0}, 40},
      {"65539, beyond 16 bits", platform::REG_DWORD, {3, 0, 1, 0}, 40},
      {"-2147483648", platform::REG_DWORD, {0, 0, 0, 0x80}, 9},
      {"2147483647", platform::REG_DWORD, {0xFF, 0xFF, 0xFF, 0x7F}, 40},
      {"two bytes of 20", platform::REG_BINARY, {20, 0}, 9},
      {"eight bytes", platform::REG_BINARY, {20, 0, 0, 0, 0, 0, 0, 0}, 9},
      {"text of a whole number", platform::REG_SZ, {'2', '0', 0}, 20},
      {"other text", platform::REG_SZ, {'a', 'b', 'c', 0}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted::Reset();
    StoreRaw("XBlocks", c.type, c.data);
    scripted::Click("cmdOk");
    EXPECT_EQ(Run().valuesWhenShown.at("hscrBlocks"), c.shown);
    // OK without a move still writes the count on show, so 41 becomes 40, and binary or text
    // values become a REG_DWORD.
    EXPECT_EQ(StoredLong("XBlocks"), c.shown);
  }
}

TEST_F(SetupDialog, KeyThatCannotBeWrittenReadsAsAbsentAndSavesNothingSilently) {
  StoreLong("XBlocks", 20);
  // Set after the 20 is stored, since StoreLong itself needs to write. The dialog starts from 9,
  // moves to 10 and fails to save it, and the 20 remains.
  store_->SetWritable(false);
  scripted::ClickArrow("hscrBlocks", true);
  scripted::Click("cmdOk");
  const auto& shown = Run();
  EXPECT_EQ(shown.valuesWhenShown.at("hscrBlocks"), 9) << "full access is refused: no key";
  EXPECT_TRUE(shown.unloaded);
  EXPECT_TRUE(headless::MessageBoxes().empty());
  EXPECT_EQ(shown.saveFailures, 1) << "the toolkit is told, and decides whether to show it";
  EXPECT_EQ(StoredLong("XBlocks"), 20);
}

// Samples the rest of the program while the dialog is up, then lets the scripted user act.
class ObservingToolkit : public platform::portable::Toolkit {
 public:
  struct Sample {
    std::size_t windows;
    bool saverClassRegistered;
  };
  // Owned by the test, which reads the samples through its own vector because the toolkit itself
  // is handed over to InstallToolkit. It must be set before the dialog is shown.
  std::vector<Sample>* samples;
  std::unique_ptr<platform::portable::Toolkit> inner = scripted::MakeToolkit();

  bool ShowModal(const platform::FormDescription& form, const platform::DialogEvents& events,
                 platform::HWND owner) override {
    // Sampled before the call is passed on, as that call returns only after the scripted user has
    // acted.
    samples->push_back({headless::Windows().size(), headless::ClassRegistered("clsTessary32")});
    return inner->ShowModal(form, events, owner);
  }
};

TEST_F(SetupDialog, SetupModeShowsOnlyTheDialogAndReturnsWhenItCloses) {
  for (const char* argument : {"/c", "/C:123", "/c 4567"}) {
    SCOPED_TRACE(argument);
    // SetUp ran once for the whole test, so each argument needs its own fresh process state. The
    // registry can stay, since Cancel stores nothing.
    headless::Reset(1024, 768);
    scripted::Reset();
    std::vector<ObservingToolkit::Sample> samples;
    auto observing = std::make_unique<ObservingToolkit>();
    observing->samples = &samples;
    platform::portable::InstallToolkit(std::move(observing));
    headless::SetArgumentText(argument);
    scripted::Click("cmdCancel");

    MainProc::Main();

    ASSERT_EQ(scripted::Shown().size(), 1u);
    const auto& shown = scripted::Shown().front();
    EXPECT_EQ(shown.form.name, "frmSetup");
    EXPECT_TRUE(shown.modal);
    EXPECT_EQ(shown.owner, platform::HWND{});
    EXPECT_TRUE(shown.unloaded);
    // One sample means one dialog. No window and no saver class at that moment show that setup
    // mode does not start the saver behind it.
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].windows, 0u);
    EXPECT_FALSE(samples[0].saverClassRegistered);
    EXPECT_TRUE(headless::Windows().empty());
    EXPECT_FALSE(headless::ClassRegistered("clsTessary32"));
    EXPECT_FALSE(KeyExists());
  }
}

}  // namespace
