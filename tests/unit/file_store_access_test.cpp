// Who may change what the file store reads and writes: files and folders that cannot be written,
// a home that does not exist, and links that lead out of the user's own folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/portable/backends/store/file/file_store.h"
#include "settings/settings_store.h"
#include "tests/unit/file_store_fixture.h"

namespace {

using namespace file_store_testing;

const std::string kStored20 =
    std::string(kHeader) + kSettingsSection + "\"XBlocks\"=dword:00000014\r\n";

std::optional<std::string> Refusal() {
  return platform::portable::CurrentRegistryStore().SaveRefusal();
}

// Runs `check` in a child that has a mount namespace of its own with `folder` bound read-only
// onto itself; its exit status, or -1 when the mount cannot be made.
int WithReadOnlyMount(const fs::path& folder, const std::function<int()>& check) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      ::_exit(100);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// A store the user can read serves its reads, to the saver and to the dialog; a save into it
// fails and says why, and the file stays as it was.
TEST_F(FileStoreTest, AStoreThatCannotBeWrittenIsReadAndASaveSaysWhy) {
  struct Case {
    const char* name;
    fs::perms file, folder;
    std::string reason;
  } cases[] = {
      {"a file of mode 444", fs::perms(0444), fs::perms(0755),
       "the settings file " + file_.string() + " is read-only"},
      {"a folder of mode 555", fs::perms(0644), fs::perms(0555),
       "the settings folder " + folder_.string() + " is read-only"},
  };
  auto readsAndRefuses = [&](const std::string& reason) {
    platform::portable::UseFileRegistry(folder_.string());
    EXPECT_EQ(settings::ReadBlockCounts({1024, 768}, 1024 * 15.0, 768 * 15.0).columns, 20);
    EXPECT_EQ(settings::ReadDialogColumns(), 20);
    EXPECT_FALSE(settings::SaveColumns(30));
    EXPECT_EQ(Refusal(), reason);
    EXPECT_EQ(FileText(file_), kStored20);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file_, kStored20);
    fs::permissions(file_, c.file);
    fs::permissions(folder_, c.folder);
    readsAndRefuses(c.reason);
    fs::permissions(folder_, fs::perms(0755));
    fs::permissions(file_, fs::perms(0644));
  }
  // Permissions bind only users other than the superuser, whose store honours the marks as
  // above: a file of the superuser's in a folder of another user's is closed to that user.
  if (::geteuid() == 0) {
    WriteFile(file_, kStored20);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      platform::portable::UseFileRegistry(folder_.string());
      bool ok = settings::ReadDialogColumns() == 20 && !settings::SaveColumns(30) &&
                Refusal() == "the settings file " + file_.string() +
                                 " cannot be written (permission denied)" &&
                FileText(file_) == kStored20;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a file of another user's";
    ASSERT_EQ(::chown(folder_.c_str(), 0, 0), 0);
  }
  // A read-only mount needs the superuser (a mount namespace of the test's own).
  if (::geteuid() != 0) return;
  WriteFile(file_, kStored20);
  int status = WithReadOnlyMount(folder_, [&] {
    platform::portable::UseFileRegistry(folder_.string());
    if (settings::ReadDialogColumns() != 20) return 1;
    if (settings::ReadBlockCounts({1024, 768}, 1024 * 15.0, 768 * 15.0).columns != 20) return 2;
    if (settings::SaveColumns(30)) return 3;
    if (Refusal() !=
        "the settings folder " + folder_.string() + " cannot be written (read-only file system)")
      return 4;
    return FileText(file_) == kStored20 ? 0 : 5;
  });
  ASSERT_NE(status, -1) << "no read-only mount could be made";
  EXPECT_EQ(status, 0) << "a read-only mount";
}

// A save makes the store's folder and the configuration folder it lies in, never the home above
// them: a home that does not exist (as Debian gives its system users) stays so.
TEST_F(FileStoreTest, ASaveMakesNoHome) {
  fs::path home = folder_ / "nonexistent";
  platform::portable::UseFileRegistry((home / ".config" / "tessary").string());
  EXPECT_EQ(settings::ReadDialogColumns(), 9);
  EXPECT_FALSE(settings::SaveColumns(12));
  EXPECT_EQ(Refusal(), "the folder " + home.string() + " does not exist");
  EXPECT_FALSE(fs::exists(home));
  fs::create_directory(home);
  EXPECT_TRUE(settings::SaveColumns(12));
  EXPECT_EQ(settings::ReadDialogColumns(), 12);
}

// A save follows no link that another user could have made or changed, nor one into a folder
// others may write or of another user's: the user's link in their own folder could otherwise be
// led, through the other's folder, into any folder of the user's.
TEST_F(FileStoreTest, ASaveFollowsNoLinkOutOfTheUsersOwnFolders) {
  const fs::path shared = folder_ / "shared", own = folder_ / "private", theirs = folder_ / "other";
  for (const fs::path& made : {shared, own, theirs}) fs::create_directory(made);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(own, fs::perms::owner_all);
  const std::string linkInShared =
      "the settings file " + file_.string() + " leads through the link ";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;
    bool asSuperuser = false;
  } cases[] = {
      {"into a folder others may write",
       [&] { fs::create_symlink(shared / "registry.reg", file_); },
       "the settings folder " + shared.string() + " may be written by other users"},
      {"through their link in that folder into a private folder of ours",
       [&] {
         fs::create_symlink("shared/registry.reg", file_);
         fs::create_symlink(own / "planted", shared / "registry.reg");
       },
       linkInShared + shared.string() + "/registry.reg, which other users may change"},
      {"through their link to a folder",
       [&] {
         fs::create_symlink(shared / "folder" / "registry.reg", file_);
         fs::create_symlink(own, shared / "folder");
       },
       linkInShared + shared.string() + "/folder, which other users may change"},
      {"into a folder of another user's",
       [&] {
         ASSERT_EQ(::chown(theirs.c_str(), ::geteuid() + 1, ::getegid()), 0);
         fs::create_symlink(theirs / "registry.reg", file_);
       },
       "the settings folder " + theirs.string() + " belongs to another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Another user's folder needs the superuser to make.
    if (c.asSuperuser && ::geteuid() != 0) continue;
    c.plant();
    platform::portable::UseFileRegistry(folder_.string());
    EXPECT_FALSE(settings::SaveColumns(14));
    EXPECT_EQ(Refusal(), c.reason);
    EXPECT_TRUE(fs::is_symlink(file_));
    for (const fs::path& folder : {shared, own, theirs})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(fs::is_symlink(entry.path())) << "the save made " << entry.path();
    for (const fs::path& folder : {shared, own, theirs})
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
    fs::remove(file_);
  }

  // The store's folder itself, reached through a link in a folder others may write.
  fs::create_symlink(own, shared / "tessary");
  platform::portable::UseFileRegistry((shared / "tessary").string());
  EXPECT_FALSE(settings::SaveColumns(14));
  EXPECT_EQ(Refusal(), "the settings folder " + (shared / "tessary").string() +
                           " is reached through the link " + (shared / "tessary").string() +
                           ", which other users may change");
  EXPECT_TRUE(fs::is_empty(own));

  // Links of the user's own, in folders closed to others, are followed as ever
  // (ASaveWritesThroughALink), the store's folder's too.
  fs::create_symlink(own, folder_ / "linked");
  platform::portable::UseFileRegistry((folder_ / "linked").string());
  EXPECT_TRUE(settings::SaveColumns(14));
  EXPECT_NE(FileText(own / "registry.reg").find("dword:0000000e"), std::string::npos);
}

fs::path swapFolder, swapLink;

void SwapTheFolderForALink() {
  ASSERT_EQ(::renameat2(AT_FDCWD, swapFolder.c_str(), AT_FDCWD, swapLink.c_str(), RENAME_EXCHANGE),
            0);
}

// The store's folder exchanged for a link while a save runs (where another user may write the
// folder above it): the save ends in the folder it checked, and nothing lands where the link
// leads.
TEST_F(FileStoreTest, ASaveStaysInTheFolderItCheckedWhenTheFolderIsSwappedForALink) {
  const fs::path elsewhere = folder_ / "elsewhere";
  fs::create_directory(elsewhere);
  swapFolder = folder_ / "config" / "tessary";
  swapLink = folder_ / "config" / "swapped";
  fs::create_directories(swapFolder);
  fs::create_symlink(elsewhere, swapLink);
  platform::portable::UseFileRegistry(swapFolder.string());
  ASSERT_TRUE(settings::SaveColumns(5));  // the key is there: the next save is one write
  platform::portable::SetFileStoreSaveHook(SwapTheFolderForALink);
  EXPECT_TRUE(settings::SaveColumns(14));
  platform::portable::SetFileStoreSaveHook(nullptr);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  // The checked folder now goes by the link's old name.
  EXPECT_NE(FileText(swapLink / "registry.reg").find("dword:0000000e"), std::string::npos);
}

}  // namespace
