// The Linux user's store: an export-format file that survives crashes, concurrent saves and
// hand edits.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/store/file/reg_file.h"
#include "settings/settings_store.h"
#include "tests/unit/file_store_fixture.h"

namespace {

using namespace file_store_testing;

// Puts the spellings a user might type into one file: a comment, escaped quotes and backslashes,
// the default value written as @, a hex list carried over to a second line by a backslash, and
// text given as UTF-16 bytes in hex.
TEST_F(FileStoreTest, AHandWrittenExportFileReadsBack) {
  WriteFile(file_, std::string(kHeader) +
                       "; written by hand\r\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\r\n"
                       "\"XBlocks\"=dword:00000014\r\n"
                       "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\r\n"
                       "@=\"the default\"\r\n"
                       "\"Bin\"=hex:01,02,\\\r\n"
                       "  03,ff\r\n"
                       "\"Expand\"=hex(2):25,00,50,00,25,00,00,00\r\n"
                       "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
                       "\"Word\"=\"Gr\xC3\xBC\xC3\x9F\x65\"\r\n"
                       "\r\n");
  // Dword digits are hexadecimal, so the 00000014 in the file is 20 columns. The same value is
  // read again below as raw bytes, lowest byte first.
  EXPECT_EQ(settings::ReadBlockCounts({1024, 768}, 1024 * 15.0, 768 * 15.0).columns, 20);
  const char* key = settings::kSettingsKey;
  EXPECT_EQ(Value(key, "XBlocks"), std::make_pair(platform::REG_DWORD, Bytes{20, 0, 0, 0}));
  // The file doubles each backslash and puts one before each quote, so reading has to undo both.
  // The stored data ends in a zero byte that the file does not spell out.
  std::string path = "C:\\Program Files\\\"x\"";
  Bytes pathBytes(path.begin(), path.end());
  pathBytes.push_back(0);
  EXPECT_EQ(Value(key, "Path"), std::make_pair(platform::REG_SZ, pathBytes));
  // The empty name asks for the key's default value. "the default" has 11 characters, and the
  // closing zero makes 12 bytes.
  EXPECT_EQ(Value(key, "")->second.size(), 12u);
  EXPECT_EQ(Value(key, "Bin"), std::make_pair(platform::REG_BINARY, Bytes{1, 2, 3, 0xFF}));
  // The file holds two bytes per character for types 2 and 7, but the caller gets one:
  // 25,00,50,00,25,00,00,00 comes back as the four bytes of "%P%" and its zero.
  EXPECT_EQ(Value(key, "Expand"), std::make_pair(DWORD{2}, Bytes{'%', 'P', '%', 0}));
  EXPECT_EQ(Value(key, "Multi"), std::make_pair(DWORD{7}, Bytes{'a', 0, 'b', 0, 0}));
  EXPECT_EQ(Value(key, "Word")->second, (Bytes{'G', 'r', 0xFC, 0xDF, 'e', 0}));  // ANSI
}

TEST_F(FileStoreTest, ASaveKeepsEveryOtherKeyAndValue) {
  WriteFile(file_, std::string(kHeader) +
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Elsewhere]\r\n"
                       "\"Machine\"=dword:00000001\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Other\\Empty]\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Other]\r\n"
                       "\"Keep\"=\"yes\"\r\n"
                       "\"Blob\"=hex(0):\r\n\r\n"
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Merrowin\\Tessary]\r\n"
                       "\"YBlocks\"=dword:00000004\r\n");
  // The save changes one value but rewrites the whole file, so whatever the store did not carry
  // over from its read would be lost here. The new value, 12, is written as 0000000c.
  ASSERT_TRUE(settings::SaveColumns(12));

  std::string saved = FileText(file_);
  // Written again with the file's own CR LF line ends.
  EXPECT_TRUE(saved.starts_with("Windows Registry Editor Version 5.00\r\n")) << saved;
  EXPECT_NE(saved.find("\"XBlocks\"=dword:0000000c\r\n"), std::string::npos) << saved;
  auto roots = platform::portable::ParseRegFile(saved);
  ASSERT_TRUE(roots.has_value());
  const auto& user = roots->roots.at("HKEY_CURRENT_USER");
  // This key has no values and no subkeys of its own, only its section line, and must still
  // outlive the rewrite.
  EXPECT_TRUE(user.subkeys.at("Other").subkeys.contains("Empty"));
  // The parser keeps text as UTF-16, so "yes" is eight bytes here with its closing zero. Value()
  // in the other tests returns one byte per character instead.
  EXPECT_EQ(user.subkeys.at("Other").values.at("Keep").data, (Bytes{'y', 0, 'e', 0, 's', 0, 0, 0}));
  EXPECT_EQ(user.subkeys.at("Other").values.at("Blob").type, platform::REG_NONE);
  const auto& tessary = user.subkeys.at("SOFTWARE").subkeys.at("Merrowin").subkeys.at("Tessary");
  EXPECT_EQ(tessary.values.at("YBlocks").data, (Bytes{4, 0, 0, 0}));
  EXPECT_EQ(tessary.values.at("XBlocks").data, (Bytes{12, 0, 0, 0}));
  EXPECT_TRUE(
      roots->roots.at("HKEY_LOCAL_MACHINE").subkeys.at("SOFTWARE").subkeys.contains("Elsewhere"));
}

// Writes awkward types, names and data through the registry call, then reads them back from the
// file with type and bytes unchanged. Among them are a string without its closing zero, a dword of
// only two bytes, and names that look like a section, a comment or the default value.
TEST_F(FileStoreTest, EveryValueSurvivesAWriteAndARead) {
  clsRegistry registry;
  ASSERT_TRUE(registry.CreateKey("Types", true, kCurrentUser));
  platform::HKEY key = KeyFromLong(registry.Key());
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
  } cases[] = {
      {"Quoted", platform::REG_SZ, {'a', '"', '\\', 'b', 0}},
      {"Lines", platform::REG_SZ, {'a', '\n', 'b', 0}},
      {"Bare", platform::REG_SZ, {'x', 'y'}},
      {"Empty", platform::REG_SZ, {}},
      {"Ansi", platform::REG_SZ, {0x80, 0xE9, 0x81, 0}},
      {"Short", platform::REG_DWORD, {1, 2}},
      {"Expand", 2, {'%', 'A', '%', 0}},
      {"Multi", 7, {'a', 0, 0}},
      {"Quad", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"Long", platform::REG_BINARY, Bytes(200, 0xAB)},
      {"Odd", 0x12345, {9}},
      {"", platform::REG_SZ, {'d', 0}},
      {"N\xE4me \"q\"", platform::REG_DWORD, {5, 0, 0, 0}},
      {"Line\nfeed\rand\ttab", platform::REG_DWORD, {6, 0, 0, 0}},
      {"[x]", platform::REG_SZ, {'[', 0}},
      {"-", 3, {}},
      {"@", 3, {7}},
      {"; not a comment", 3, {8}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(platform::RegSetValueExA(key, c.name, 0, c.type, c.data.data(),
                                       static_cast<DWORD>(c.data.size())),
              0)
        << c.name;
  }
  // Taken before the store is opened again, so the checks on the text below see exactly what the
  // writes left behind.
  std::string first = FileText(file_);
  // A fresh store reads the file anew.
  platform::portable::UseFileRegistry(folder_.string());
  for (const auto& c : cases) {
    EXPECT_EQ(Value("Types", c.name), std::make_pair(c.type, c.data)) << c.name;
  }
  // Long data wraps like regedit's: no line longer than 80 characters.
  std::istringstream lines(first);
  // The 200 bytes of "Long" are what puts this to the test: as hex pairs with commas they would
  // need 599 characters on a single line.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  auto again = platform::portable::ParseRegFile(first);
  ASSERT_TRUE(again.has_value());
  // Formatting the parsed file has to give the same text byte for byte, so repeated loads and
  // saves cannot make the file drift.
  EXPECT_EQ(platform::portable::FormatRegFile(*again), first);
}

// Files as users edit them by hand or bring them from Windows: each reads back through the
// registry class, and a save writes it again in the format it came in.
TEST_F(FileStoreTest, HandEditedFilesReadBackAndKeepTheirFormat) {
  // 00000015 is hexadecimal for 21. The body ends in CR LF, and one case below cuts off those two
  // characters to end the file right after the dword.
  const std::string body = std::string(kSettingsSection) + "\"XBlocks\"=dword:00000015\r\n";
  // The header decides how text in hex is read. Under version 5.00 a character takes two bytes, so
  // 41,00,00,00 is "A"; under REGEDIT4 it takes one, so 25,50,25,00 is "%P%".
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t columns;
    std::string text;  // the value "Text", or empty when the file has none
  } cases[] = {
      {"today's format", std::string(kHeader) + body + "\"Text\"=\"Gr\xC3\xBC\xC3\x9F\x65\"\r\n",
       21,
       "Gr\xFC\xDF"
       "e"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + std::string(kHeader) + body, 21, ""},
      {"regedit's UTF-16 export", Utf16(std::string(kHeader) + body + "\"Text\"=\"abc\"\r\n\r\n"),
       21, "abc"},
      {"UTF-16 without a last line break",
       Utf16(std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:00000016"), 22, ""},
      {"REGEDIT4 in ANSI",
       "REGEDIT4\r\n\r\n" + body +
           "\"Text\"=\"Gr\xFC\xDF"
           "e\"\r\n",
       21,
       "Gr\xFC\xDF"
       "e"},
      {"REGEDIT4 with ANSI text in hex", "REGEDIT4\n\n" + body + "\"Text\"=hex(2):25,50,25,00\n",
       21, "%P%"},
      {"no last line break after a dword", std::string(kHeader) + body.substr(0, body.size() - 2),
       21, ""},
      {"no last line break after a string", std::string(kHeader) + body + "\"Text\"=\"end\"", 21,
       "end"},
      {"no last line break after a hex list",
       std::string(kHeader) + body + "\"Text\"=hex(2):41,00,00,00", 21, "A"},
      {"no last line break after a comment", std::string(kHeader) + body + "; the end", 21, ""},
      {"only the header, no line break", "Windows Registry Editor Version 5.00", 9, ""},
      // regedit imports a dword of one to eight hex digits.
      {"a dword of one digit", std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:7\r\n",
       7, ""},
      {"a dword of four digits",
       std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:0014\n", 20, ""},
      {"a dword of capital digits",
       "REGEDIT4\n\n" + std::string(kSettingsSection) + "\"XBlocks\"=dword:1E\n", 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file_, c.bytes);
    clsRegistry registry;
    std::int32_t columns = 0;
    std::string text;
    // A count of 9 marks the file that holds only a header. It has no settings key to open, and 9
    // is what ReadDialogColumns gives when nothing is stored.
    if (c.columns != 9) {
      ASSERT_TRUE(registry.OpenKey(kCurrentUser, settings::kSettingsKey)) << registry.Status();
      EXPECT_TRUE(registry.ReadLongValue("XBlocks", columns));
      EXPECT_EQ(columns, c.columns);
      // Reading succeeds even in the cases without a "Text" value, and then yields an empty
      // string.
      EXPECT_TRUE(registry.ReadStringValue("Text", text));
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(settings::ReadDialogColumns(), c.columns);

    ASSERT_TRUE(settings::SaveColumns(12));
    std::string saved = FileText(file_);
    // Both texts are parsed so that the formats can be compared as the parser sees them, whatever
    // the save did to the rest of the file.
    auto before = platform::portable::ParseRegFile(c.bytes);
    auto after = platform::portable::ParseRegFile(saved);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->format, before->format) << saved;
    EXPECT_EQ(saved.substr(0, 2), c.bytes.substr(0, 2));  // the byte-order mark, if any
    // Opened again because the save may have created the key: in the header-only case it did not
    // exist before.
    EXPECT_TRUE(registry.OpenKey(kCurrentUser, settings::kSettingsKey));
    EXPECT_TRUE(registry.ReadStringValue("Text", text));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(settings::ReadDialogColumns(), 12);
  }
}

TEST_F(FileStoreTest, TheFirstSaveMakesTheFolders) {
  fs::path deeper = folder_ / "not" / "yet";
  // Two levels of this path are missing, so the save has to create both the parent and the folder
  // itself before it can write.
  platform::portable::UseFileRegistry(deeper.string());
  EXPECT_TRUE(settings::SaveColumns(11));
  // A new file gets today's format: UTF-8 without a mark, version 5.00, LF.
  std::string text = FileText(deeper / "registry.reg");
  EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n\n[")) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
  platform::portable::UseFileRegistry(deeper.string());
  EXPECT_EQ(settings::ReadDialogColumns(), 11);
}

// Stops the saving process between its temporary write and the rename.
void StopHere() {
  ::raise(SIGSTOP);
}

TEST_F(FileStoreTest, ASaveKilledBeforeItsRenameLeavesTheOldFile) {
  ASSERT_TRUE(settings::SaveColumns(5));
  std::string before = FileText(file_);

  // The child sets the hook after the fork, so it exists only in the child's memory and the
  // parent's own save at the end runs through without stopping.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::portable::SetFileStoreSaveHook(StopHere);
    settings::SaveColumns(7);
    ::_exit(0);
  }
  int status = 0;
  // WUNTRACED makes waitpid return when the child stops. Without it the parent would wait for an
  // exit that cannot come while the child is suspended.
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  // The new file is written in full, and the old one is still in place.
  std::vector<fs::path> temporaries;
  // The temporary file is found by its prefix, as the rest of its name is not fixed here.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().filename().string().starts_with("registry.reg.tmp")) {
      temporaries.push_back(entry.path());
    }
  }
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_NE(FileText(temporaries[0]).find("dword:00000007"), std::string::npos);
  EXPECT_EQ(FileText(file_), before);
  ::kill(child, SIGKILL);
  // Reaps the killed child, so the process is surely gone before the old file is checked and the
  // next save asks for the lock.
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  EXPECT_EQ(FileText(file_), before);
  EXPECT_EQ(settings::ReadDialogColumns(), 5);
  // The lock died with the process: the next save goes through, and clears the left-over.
  EXPECT_TRUE(settings::SaveColumns(8));
  EXPECT_EQ(settings::ReadDialogColumns(), 8);
  EXPECT_FALSE(fs::exists(temporaries[0]));
}

// Eight processes write ten differently named values each into one key. If a save started from a
// stale copy of the file, it would drop another process's values, and some of the 80 names would
// be missing at the end.
TEST_F(FileStoreTest, ConcurrentSavesFromSeveralProcessesAllLand) {
  constexpr int kProcesses = 8;
  constexpr int kValuesEach = 10;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it never returns into the test runner and reports only
    // through its exit code. After a first failure, ok stays false and the remaining writes are
    // skipped.
    if (child == 0) {
      bool ok = true;
      for (int v = 0; v < kValuesEach; ++v) {
        clsRegistry registry;
        ok =
            ok && registry.CreateKey("Concurrent", true, kCurrentUser) &&
            registry.WriteLongValue("P" + std::to_string(p) + "V" + std::to_string(v), p * 100 + v);
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  // Waits for all the children before reading, since a value missing earlier might only be late.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int p = 0; p < kProcesses; ++p) {
    for (int v = 0; v < kValuesEach; ++v) {
      std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
      auto value = Value("Concurrent", name.c_str());
      ASSERT_TRUE(value.has_value()) << name;
      int expected = p * 100 + v;
      // The largest number is 7 * 100 + 9 = 709, or 0x02C5, stored as C5 02 00 00. Two bytes are
      // therefore enough and the upper two are always zero.
      EXPECT_EQ(value->second, (Bytes{static_cast<unsigned char>(expected & 0xFF),
                                      static_cast<unsigned char>(expected >> 8), 0, 0}));
    }
  }
}

TEST(UserRegistryDirectory, FollowsTheConfigurationHome) {
  // Copied into strings before the first setenv, which may invalidate the pointer from getenv. The
  // null check is needed because a std::string must not be built from a null pointer.
  std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  // Kept apart from the text, because an empty variable and an unset one would both be saved as an
  // empty string.
  bool hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";

  ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(platform::portable::UserRegistryDirectory(), "/somewhere/config/tessary");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(platform::portable::UserRegistryDirectory(), home + "/.config/tessary");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::portable::UserRegistryDirectory(), home + "/.config/tessary");

  // The environment belongs to the whole process, so later tests would see a change left here. If
  // the variable was unset at the start, the unsetenv above has already restored that.
  if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}

}  // namespace
