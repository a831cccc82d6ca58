// The one saver per Wayland compositor: one lock whatever name the compositor is reached by, and
// a lock another user planted is refused rather than followed or obeyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/portable/backends/display/wayland/saver_lock.h"

namespace {

namespace fs = std::filesystem;
namespace wayland = platform::portable::wayland;
using wayland::LockClaim;

class SaverLock : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("tessary-lock-" + std::to_string(::getpid()));
    runtime_ = folder_ / "run";
    fs::create_directories(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all);
  }
  void TearDown() override {
    for (int fd : open_) ::close(fd);
    fs::remove_all(folder_);
  }

  // Hands the descriptor back so that a call can be wrapped in place. `TearDown` closes what is
  // listed, so whoever closes one earlier has to take it off the list.
  int Keep(int fd) {
    open_.push_back(fd);
    return fd;
  }

  static int Connect(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and the copy stops one byte short of its end, so the path always
    // ends in a null. A longer one would be cut off.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // The socket path is just what the lock is named after here, and no socket exists there.
  LockClaim Claim(int& held, std::string& whyNot) {
    return wayland::ClaimSaverLock(runtime_, "/socket", held, whyNot);
  }

  fs::path folder_, runtime_;
  std::vector<int> open_;
};

TEST_F(SaverLock, OneCompositorIsOneLockWhateverItsName) {
  const fs::path socket = runtime_ / "wayland-1";
  int listening = Keep(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing accepts the connections, so the backlog has to hold the three made below.
  ASSERT_EQ(::listen(listening, 4), 0);
  fs::create_directory_symlink(runtime_, folder_ / "linked");

  // Resolved, because the temporary folder may be reached through a link and the answer is
  // expected without one.
  const std::string expected = fs::canonical(socket);
  struct Name {
    const char* what;
    std::string display;
    std::string connectTo;
  } names[] = {
      {"its name in the runtime folder", "wayland-1", socket},
      {"its path", socket, socket},
      {"its path through a link", (folder_ / "linked" / "wayland-1").string(),
       (folder_ / "linked" / "wayland-1").string()},
  };
  for (const Name& name : names) {
    SCOPED_TRACE(name.what);
    int connection = Keep(Connect(name.connectTo));
    ASSERT_GE(connection, 0);
    EXPECT_EQ(wayland::CompositorSocketPath(connection, runtime_, name.display), expected);
    // Without the connection's address: as the client library finds it.
    EXPECT_EQ(wayland::CompositorSocketPath(-1, runtime_, name.display), expected);
  }
  // The lock lies in the runtime folder and carries the socket's whole path, with each slash
  // turned into an underscore.
  EXPECT_EQ(wayland::SaverLockPath("/run/user/1000", "/run/user/1000/wayland-1"),
            "/run/user/1000/tessary-_run_user_1000_wayland-1.lock");
}

TEST_F(SaverLock, OnlyTheUsersOwnLockIsTaken) {
  const std::string lock = wayland::SaverLockPath(runtime_, "/socket");
  int first = -1, second = -1;
  std::string whyNot;
  ASSERT_EQ(Claim(first, whyNot), LockClaim::Claimed) << whyNot;
  Keep(first);
  // The same process asking again still counts as another holder: the lock goes with the open
  // file, not the process. Closing the first descriptor is what frees it.
  EXPECT_EQ(Claim(second, whyNot), LockClaim::HeldByAnother);
  ::close(first);
  // Emptied so that `TearDown` does not close the number a second time, when it may belong to
  // another file.
  open_.clear();
  ASSERT_EQ(Claim(second, whyNot), LockClaim::Claimed);
  Keep(second);
  ::close(second);
  open_.clear();
  // The file outlasts the lock, and the planted link below could not be created while it is there.
  fs::remove(lock);

  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;
    bool asSuperuser = false;
  } cases[] = {
      {"a link in the lock's place", [&] { fs::create_symlink(folder_ / "planted", lock); },
       "the lock " + lock + " is a link"},
      {"a locked file of another user's",
       [&] {
         // Stays open in `open_`, so the lock is held during the claim. The answer must still be
         // `Refused` and not `HeldByAnother`: ownership is judged before the lock's state, or a
         // stranger could keep the saver away.
         Keep(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
         ASSERT_EQ(::fchown(open_.back(), 65534, 65534), 0);
         ASSERT_EQ(::flock(open_.back(), LOCK_EX), 0);
       },
       "the lock " + lock + " is not the user's own", true},
      {"a runtime folder of another user's",
       [&] { ASSERT_EQ(::chown(runtime_.c_str(), 65534, 65534), 0); },
       "the runtime folder " + runtime_.string() + " is not the user's own", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Another user's file needs the superuser to make.
    if (c.asSuperuser && ::geteuid() != 0) continue;
    c.plant();
    int held = -1;
    whyNot.clear();
    EXPECT_EQ(Claim(held, whyNot), LockClaim::Refused);
    EXPECT_EQ(held, -1);
    EXPECT_EQ(whyNot, c.reason);
    // Opening the link with leave to create would make its target, which does not exist
    // beforehand.
    EXPECT_FALSE(fs::exists(folder_ / "planted")) << "a file was made where the link points";
    for (int fd : open_) ::close(fd);
    open_.clear();
    // Undoes the case that gave the folder away, so the next one starts with a folder of the
    // user's own.
    ASSERT_EQ(::chown(runtime_.c_str(), ::geteuid(), ::getegid()), 0);
    // Removes a planted link itself, not what it points to.
    fs::remove(lock);
  }
}

}  // namespace
