// The file store against what a hostile or unlucky file system gives it: files that cannot be
// parsed, pipes and devices, huge and deep files, names no file could hold, links, left-overs of
// crashed saves, and names the ANSI code page cannot spell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/store/file/reg_file.h"
#include "settings/settings_store.h"
#include "tests/unit/file_store_fixture.h"

namespace {

using namespace file_store_testing;
using platform::portable::ERROR_BAD_FILE_TYPE;
using platform::portable::ERROR_BADDB;
using platform::portable::ERROR_FILE_TOO_LARGE;

std::string Repeated(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Every file here is one the store will not use: the defaults apply, saves fail with the same
// code, and the file stays exactly as it was.
TEST_F(FileStoreTest, HostileFilesGiveTheirCodeAndStayUntouched) {
  const std::string full = std::string(kHeader) + kSettingsSection +
                           "\"XBlocks\"=dword:00000014\r\n"
                           "\"Bin\"=hex:01,02,\\\r\n  03\r\n";
  const std::string settings = std::string(kHeader) + kSettingsSection;
  struct Case {
    const char* name;
    LONG code;
    std::string text;                                     // the file's bytes, or
    std::function<void(const fs::path&)> make = nullptr;  // what puts something in its place
  } cases[] = {
      {"empty", ERROR_BADDB, ""},
      {"not the format", ERROR_BADDB, "garbage\n"},
      {"cut in the header", ERROR_BADDB, full.substr(0, 20)},
      {"cut in a value's type", ERROR_BADDB, full.substr(0, full.find("dword") + 3)},
      {"cut in a dword", ERROR_BADDB, full.substr(0, full.find("\"Bin\"") - 3)},
      {"cut after a continued line", ERROR_BADDB, full.substr(0, full.rfind("03"))},
      {"cut after a comma", ERROR_BADDB, full.substr(0, full.find("02,") + 3)},
      {"cut in a string", ERROR_BADDB, settings + "\"Text\"=\"abc"},
      {"cut in a section", ERROR_BADDB, std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFT"},
      {"a dword of nine digits", ERROR_BADDB, settings + "\"X\"=dword:000000014\r\n"},
      {"a dword of no digits", ERROR_BADDB, settings + "\"X\"=dword:\r\n"},
      {"a dword of a sign", ERROR_BADDB, settings + "\"X\"=dword:-1\r\n"},
      {"a dword of a blank and a digit", ERROR_BADDB, settings + "\"X\"=dword: 7\r\n"},
      {"a value outside any key", ERROR_BADDB, std::string(kHeader) + "\"X\"=dword:00000001\r\n"},
      {"an unknown root", ERROR_BADDB, std::string(kHeader) + "[HKEY_NOWHERE\\X]\r\n"},
      {"an unknown escape", ERROR_BADDB, settings + "\"Bad\"=\"a\\q\"\r\n"},
      {"a one-digit byte", ERROR_BADDB, settings + "\"Bad\"=hex:1,2\r\n"},
      {"UTF-16 of an odd length", ERROR_BADDB, std::string("\xFF\xFE") + "W\0"},
      {"UTF-16 with a lone surrogate", ERROR_BADDB,
       Utf16(std::string(kHeader)) + std::string("\x00\xD8\n\0", 4)},
      {"version 5.00 in ANSI", ERROR_BADDB,
       settings + "\"Text\"=\"Gr\xFC\xDF"
                  "e\"\r\n"},
      {"a key name of 256 characters", ERROR_BADDB,
       std::string(kHeader) + "[HKEY_CURRENT_USER\\" + std::string(256, 'k') + "]\r\n"},
      {"a key 513 levels deep", ERROR_BADDB,
       std::string(kHeader) + "[HKEY_CURRENT_USER" + Repeated("\\k", 513) + "]\r\n"},
      {"a key 80,000 levels deep", ERROR_BADDB,
       std::string(kHeader) + "[HKEY_CURRENT_USER" + Repeated("\\k", 80'000) + "]\r\n"},
      {"a link to /dev/zero", ERROR_BAD_FILE_TYPE, "",
       [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
      {"a pipe", ERROR_BAD_FILE_TYPE, "",
       [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"a folder", ERROR_BAD_FILE_TYPE, "",
       [](const fs::path& file) { fs::create_directory(file); }},
      {"beyond the size limit", ERROR_FILE_TOO_LARGE, "",
       [](const fs::path& file) {
         WriteFile(file, std::string(kHeader));
         fs::resize_file(file, platform::portable::kLargestRegistryFile + 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(file_, ignored);
    if (c.make) {
      c.make(file_);
    } else {
      WriteFile(file_, c.text);
    }
    auto type = fs::symlink_status(file_).type();
    auto size = fs::is_regular_file(fs::symlink_status(file_)) ? fs::file_size(file_) : 0;
    std::string before = c.make ? "" : FileText(file_);

    EXPECT_EQ(OpenCode(), c.code);
    auto counts = settings::ReadBlockCounts({1024, 768}, 1024 * 15.0, 768 * 15.0);
    EXPECT_EQ(counts.columns, 9);
    EXPECT_EQ(counts.rows, 6);
    EXPECT_EQ(settings::ReadDialogColumns(), 9);
    EXPECT_FALSE(settings::SaveColumns(30));
    clsRegistry registry;
    EXPECT_FALSE(registry.CreateKey("Elsewhere", false, kCurrentUser));

    EXPECT_EQ(fs::symlink_status(file_).type(), type);
    if (fs::is_regular_file(fs::symlink_status(file_))) {
      EXPECT_EQ(fs::file_size(file_), size);
    }
    if (!c.make) {
      EXPECT_EQ(FileText(file_), before);
    }
  }
  // The intact file itself reads.
  fs::remove_all(file_);
  WriteFile(file_, full);
  EXPECT_EQ(settings::ReadDialogColumns(), 20);
}

// Names a file cannot hold are refused when the key is made, with the code the system gives
// for a name it will not take; everything else round-trips through the file.
TEST_F(FileStoreTest, KeyNamesNoFileCouldHoldAreRefusedAndTheRestRoundTrip) {
  auto create = [](const std::string& path) {
    platform::HKEY key{};
    LONG code = platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                          platform::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (code == 0) platform::RegCloseKey(key);
    return code;
  };
  for (const std::string& refused :
       std::vector<std::string>{"a\nb", "a\rb", "tab\there", std::string(256, 'n'),
                                "ok\\" + std::string(256, 'n'), Repeated("d\\", 513)}) {
    SCOPED_TRACE(testing::PrintToString(refused.substr(0, 40)));
    EXPECT_EQ(create(refused), platform::ERROR_INVALID_PARAMETER);
  }
  const std::vector<std::string> kept = {
      std::string(255, 'n'), Repeated("d\\", 512), "[brackets]", "-dash",           " spaced ",
      ";semicolon",          "\"quoted\"",         "x]\\y",      "caf\xE9\x80\x81", "@"};
  for (const auto& path : kept) EXPECT_EQ(create(path), 0) << path.substr(0, 40);
  std::string saved = FileText(file_);

  platform::portable::UseFileRegistry(folder_.string());
  for (const auto& path : kept) {
    platform::HKEY key{};
    EXPECT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, path.c_str(), 0,
                                      platform::KEY_READ, &key),
              0)
        << path.substr(0, 40);
    platform::RegCloseKey(key);
  }
  // Saving again writes the same file: nothing was lost on the way through.
  ASSERT_TRUE(settings::SaveColumns(10));
  ASSERT_TRUE(settings::SaveColumns(11));
  platform::portable::UseFileRegistry(folder_.string());
  ASSERT_EQ(create("SOFTWARE\\Merrowin\\Tessary\\Late"), 0);
  EXPECT_EQ(settings::ReadDialogColumns(), 11);
  EXPECT_NE(saved.find("[HKEY_CURRENT_USER\\x]\\y]"), std::string::npos);
}

// Long wrapped values are read in one pass: a value of megabytes saves and loads again.
TEST_F(FileStoreTest, AValueOfMegabytesSavesAndLoads) {
  Bytes large(2 << 20);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<unsigned char>(i * 7);
  platform::HKEY key{};
  ASSERT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "Large", 0, nullptr, 0,
                                      platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  ASSERT_EQ(platform::RegSetValueExA(key, "Blob", 0, platform::REG_BINARY, large.data(),
                                     static_cast<DWORD>(large.size())),
            0);
  platform::RegCloseKey(key);
  ASSERT_TRUE(settings::SaveColumns(14));
  platform::portable::UseFileRegistry(folder_.string());
  EXPECT_EQ(Value("Large", "Blob"), std::make_pair(platform::REG_BINARY, large));
  EXPECT_EQ(settings::ReadDialogColumns(), 14);
}

// Names and text the ANSI code page cannot spell stay as they are; the A functions show '?'.
TEST_F(FileStoreTest, ASaveKeepsWhatItDidNotChangeExactly) {
  const std::string original = std::string(kHeader) +
                               "; kept by hand\r\n"
                               "[HKEY_CURRENT_USER\\\xE4\xB8\xAD\xE6\x96\x87]\r\n"
                               "; the first\r\n"
                               "\"\xE5\x90\x8D\"=\"\xE5\x80\xA4\"\r\n\r\n"
                               "[HKEY_CURRENT_USER\\\xE6\x97\xA5\xE6\x9C\xAC]\r\n"
                               "\"\xE5\x90\x8D\"=dword:00000002\r\n\r\n" +
                               kSettingsSection +
                               "\"XBlocks\"=dword:00000005\r\n"
                               "; at the end\r\n";
  WriteFile(file_, original);
  clsRegistry registry;
  ASSERT_TRUE(registry.OpenKey(kCurrentUser, ""));
  std::string keys;
  EXPECT_TRUE(registry.GetKeys(keys));
  EXPECT_EQ(keys, std::string("SOFTWARE\0??\0??\0", 15));

  ASSERT_TRUE(settings::SaveColumns(17));
  ASSERT_TRUE(settings::SaveColumns(5));
  // Set back to the old value, the file holds what the user wrote: the same keys, values and
  // comments (each key now in a section of its own).
  std::string saved = FileText(file_);
  auto before = platform::portable::ParseRegFile(original);
  auto after = platform::portable::ParseRegFile(saved);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(platform::portable::FormatRegFile(*after), platform::portable::FormatRegFile(*before));
  for (const char* kept : {"; kept by hand\r\n", "; the first\r\n", "; at the end\r\n",
                           "\"\xE5\x90\x8D\"=\"\xE5\x80\xA4\"", "\xE6\x97\xA5\xE6\x9C\xAC]"}) {
    EXPECT_NE(saved.find(kept), std::string::npos) << kept;
  }
}

// A link the user keeps stays a link; the save goes where it points.
TEST_F(FileStoreTest, ASaveWritesThroughALink) {
  fs::create_directories(folder_ / "dotfiles");
  WriteFile(folder_ / "dotfiles" / "tessary.reg",
            std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:00000004\r\n");
  fs::create_symlink("dotfiles/tessary.reg", file_);
  EXPECT_EQ(settings::ReadDialogColumns(), 4);
  ASSERT_TRUE(settings::SaveColumns(13));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_NE(FileText(folder_ / "dotfiles" / "tessary.reg").find("dword:0000000d"),
            std::string::npos);
  EXPECT_EQ(settings::ReadDialogColumns(), 13);
  // A link to a file not made yet: the first save makes it.
  fs::remove(file_);
  fs::create_symlink(folder_ / "dotfiles" / "new.reg", file_);
  ASSERT_TRUE(settings::SaveColumns(15));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_NE(FileText(folder_ / "dotfiles" / "new.reg").find("dword:0000000f"), std::string::npos);
}

// What a crashed save or an older version left behind never stands in a later save's way.
TEST_F(FileStoreTest, LeftOversOfCrashedSavesDoNotBlockSaves) {
  fs::create_directory(folder_ / "registry.lock");
  fs::create_directory(folder_ / "registry.reg.tmp");
  WriteFile(folder_ / "registry.reg.tmp-1-1-1", "half a file");
  fs::create_symlink("/dev/null", folder_ / "registry.reg.tmp-2-2-2");
  WriteFile(folder_ / "registry.reg.tmpl", "the user's own");
  // Names a save never makes are the user's, however close to ours.
  for (const char* name : {"registry.reg.tmp-1", "registry.reg.tmp-1-1", "registry.reg.tmp-1-1-1-1",
                           "registry.reg.tmp-1-x-1"})
    WriteFile(folder_ / name, "the user's own");
  ASSERT_TRUE(settings::SaveColumns(6));
  EXPECT_EQ(FileText(folder_ / "registry.reg.tmpl"), "the user's own");
  for (const char* name : {"registry.reg.tmp-1", "registry.reg.tmp-1-1", "registry.reg.tmp-1-1-1-1",
                           "registry.reg.tmp-1-x-1"})
    EXPECT_EQ(FileText(folder_ / name), "the user's own") << name;
  EXPECT_EQ(settings::ReadDialogColumns(), 6);
  EXPECT_FALSE(fs::exists(folder_ / "registry.reg.tmp-1-1-1"));
  EXPECT_FALSE(fs::is_symlink(folder_ / "registry.reg.tmp-2-2-2"));
  ASSERT_TRUE(settings::SaveColumns(7));
  EXPECT_EQ(settings::ReadDialogColumns(), 7);
}

// A read of an unchanged file is shown the tree the store holds, not a copy of it.
TEST_F(FileStoreTest, ReadsOfAnUnchangedFileShareOneTree) {
  ASSERT_TRUE(settings::SaveColumns(8));
  using platform::portable::RegistryKey;
  auto& store = platform::portable::CurrentRegistryStore();
  bool shared = false;
  ASSERT_EQ(store.Read("HKEY_CURRENT_USER",
                       [&](const RegistryKey& outer) {
                         EXPECT_TRUE(outer.subkeys.contains("software"));
                         store.Read("HKEY_CURRENT_USER",
                                    [&](const RegistryKey& inner) { shared = &inner == &outer; });
                       }),
            0);
  EXPECT_TRUE(shared);
}

// What the user is told names the line a hand edit broke, so it can be found and mended.
TEST_F(FileStoreTest, AnUnusedFileIsReportedWithTheLineThatCannotBeRead) {
  const std::string settings = std::string(kHeader) + kSettingsSection;
  struct Case {
    std::string text;
    std::optional<std::string> problem;
  } cases[] = {
      {settings + "\"XBlocks\"=dword:00000014\r\n", std::nullopt},
      {settings + "\"XBlocks\"=dword:0014\r\n", std::nullopt},
      {settings + "\"XBlocks\"=dword:0x14\r\n", "line 4 cannot be read"},
      {settings + "\"A\"=hex:01,\\\r\n  zz\r\n", "line 5 cannot be read"},
      {"garbage\n", "line 1 cannot be read"},
      {"", "line 1 cannot be read"},
      {std::string("\xFF\xFE") + "W", "its text is in no encoding it may have"},
  };
  for (const Case& c : cases) {
    WriteFile(file_, c.text);
    auto* store =
        dynamic_cast<platform::portable::FileStore*>(&platform::portable::CurrentRegistryStore());
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Problem(), c.problem) << c.text;
    std::optional<std::string> report = platform::portable::UnusedSettingsFileReport(*store);
    EXPECT_EQ(report.has_value(), c.problem.has_value());
    if (report) {
      EXPECT_NE(report->find(file_.string()), std::string::npos) << *report;
    }
  }
  fs::remove(file_);
  auto* store =
      dynamic_cast<platform::portable::FileStore*>(&platform::portable::CurrentRegistryStore());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(platform::portable::UnusedSettingsFileReport(*store), std::nullopt)
      << "no file is no problem";
}

// A save that would make the file larger than the store reads fails with the store's code
// before anything is written: the file stays as it was, and stays in use.
TEST_F(FileStoreTest, ASaveNeverWritesAFileTheStoreWouldRefuse) {
  constexpr std::uint64_t kLimit = 4096;
  // As a save writes it (every key its own section), filled to a few bytes under the limit with
  // a comment, which a save keeps.
  auto parsed = platform::portable::ParseRegFile(std::string(kHeader) + kSettingsSection +
                                                 "\"XBlocks\"=dword:00000005\r\n");
  ASSERT_TRUE(parsed);
  const std::string start = platform::portable::FormatRegFile(*parsed);
  const std::string text = start + "; " + std::string(kLimit - start.size() - 20, 'x') + "\r\n";
  ASSERT_EQ(text.size(), kLimit - 16);
  WriteFile(file_, text);
  platform::portable::UseRegistryStore(
      std::make_unique<platform::portable::FileStore>(folder_.string(), kLimit));
  EXPECT_EQ(settings::ReadDialogColumns(), 5);
  // Each of these grows the file past the limit: a new key, a new value, a longer value.
  platform::HKEY key{};
  EXPECT_EQ(platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, "SOFTWARE\\A New Key", 0,
                                      nullptr, 0, platform::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_FILE_TOO_LARGE);
  ASSERT_EQ(platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                                    platform::KEY_ALL_ACCESS, &key),
            0);
  const std::string long_text(40, 'y');
  EXPECT_EQ(platform::RegSetValueExA(key, "Long", 0, platform::REG_SZ,
                                     reinterpret_cast<const unsigned char*>(long_text.c_str()),
                                     static_cast<DWORD>(long_text.size() + 1)),
            ERROR_FILE_TOO_LARGE);
  platform::RegCloseKey(key);
  EXPECT_EQ(FileText(file_), text);
  auto* store =
      dynamic_cast<platform::portable::FileStore*>(&platform::portable::CurrentRegistryStore());
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Problem(), std::nullopt);
  // A save that stays within the limit still lands.
  ASSERT_TRUE(settings::SaveColumns(6));
  EXPECT_EQ(settings::ReadDialogColumns(), 6);
  EXPECT_LE(fs::file_size(file_), kLimit);
  // A file over the limit is reported with it.
  WriteFile(file_, text + std::string(kLimit, ';'));
  EXPECT_EQ(store->Problem(), "it is larger than 4096 bytes");
}

// A settings folder another user made, or one others may write, is never saved in: a link
// there could point the save, and its clean-up, at any file of the user's.
TEST_F(FileStoreTest, ASaveIntoAFolderOthersMayWriteIsRefusedAndSaysWhy) {
  WriteFile(file_, std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:00000005\r\n");
  std::string before = FileText(file_);
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"writable by all", [&] { fs::permissions(folder_, fs::perms::all); },
       "may be written by other users"},
      {"writable by all and sticky",
       [&] { fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit); },
       "may be written by other users"},
      {"of another user",
       [&] {
         fs::permissions(folder_, fs::perms::owner_all);
         ASSERT_EQ(::chown(folder_.c_str(), ::geteuid() + 1, ::getegid()), 0);
       },
       "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Another user's folder needs the superuser to make; every other case runs as anyone.
    if (std::string(c.name) == "of another user" && ::geteuid() != 0) continue;
    c.make();
    platform::portable::UseFileRegistry(folder_.string());
    EXPECT_EQ(settings::ReadDialogColumns(), 5) << "the folder's file is still read";
    EXPECT_FALSE(settings::SaveColumns(30));
    EXPECT_EQ(FileText(file_), before);
    auto* store =
        dynamic_cast<platform::portable::FileStore*>(&platform::portable::CurrentRegistryStore());
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->SaveRefusal().has_value());
    EXPECT_EQ(*store->SaveRefusal(), "the settings folder " + folder_.string() + " " + c.reason);
    ASSERT_EQ(::chown(folder_.c_str(), ::geteuid(), ::getegid()), 0);
  }
  // The user's own folder, closed to others, saves again.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  platform::portable::UseFileRegistry(folder_.string());
  ASSERT_TRUE(settings::SaveColumns(31));
  EXPECT_EQ(settings::ReadDialogColumns(), 31);
}

// Left-overs of another user's saves are not this user's to remove, even in a folder both use.
TEST_F(FileStoreTest, TheCleanUpLeavesWhatOthersOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user's";
  fs::path theirs = folder_ / "registry.reg.tmp-1-1-1";
  WriteFile(theirs, "another user's");
  ASSERT_EQ(::lchown(theirs.c_str(), ::geteuid() + 1, ::getegid()), 0);
  WriteFile(folder_ / "registry.reg.tmp-2-2-2", "a crashed save of ours");
  ASSERT_TRUE(settings::SaveColumns(8));
  EXPECT_EQ(FileText(theirs), "another user's");
  EXPECT_FALSE(fs::exists(folder_ / "registry.reg.tmp-2-2-2"));
}

// A file that cannot be read at all is told as one that cannot be parsed: the file and why.
TEST_F(FileStoreTest, AFileThatCannotBeReadIsReportedWithTheReason) {
  auto report = [&] {
    platform::portable::FileStore store(folder_.string());
    return platform::portable::UnusedSettingsFileReport(store);
  };
  const std::string prefix = "the settings file " + file_.string() + " cannot be used: ";
  fs::create_symlink("registry.reg", file_);
  EXPECT_EQ(report(), prefix + "it cannot be read (too many levels of symbolic links)");
  fs::remove(file_);
  WriteFile(file_, std::string(kHeader) + kSettingsSection);
  EXPECT_EQ(report(), std::nullopt);

  // Permissions bind only users other than the superuser: the superuser's test looks as one.
  auto asUser = [&](const std::function<void()> make) {
    make();
    pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
      ::_exit(report() == prefix + "it cannot be read (permission denied)" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(folder_,
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(asUser([&] { fs::permissions(file_, fs::perms::none); }), 0) << "an unreadable file";
  EXPECT_EQ(asUser([&] { fs::permissions(folder_, fs::perms::owner_write); }), 0)
      << "an unreadable folder";
}

}  // namespace
