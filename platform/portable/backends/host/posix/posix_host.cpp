#include "platform/portable/backends/host/posix/posix_host.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/portable/seams/backends.h"

extern char** environ;

namespace platform::portable {
namespace {

constexpr std::uint32_t kShellSuccess = 42;
constexpr std::uint32_t kFileNotFound = 2;

}  // namespace

PosixHost::PosixHost(std::string argumentText) : arguments_(std::move(argumentText)) {}

void PosixHost::ShowMessageBox(const std::string& text, const std::string& caption) {
  if (presenter_ && presenter_(text, caption)) return;
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// The address goes to the desktop's opener as one argument, never through a shell, so nothing in
// it can become a command.
std::uint32_t PosixHost::OpenWithShell(const ShellRequest& request) {
  if (request.operation && *request.operation != "open") return kFileNotFound;
  if (opener_) return opener_(request);
  std::string file = request.file;
  char opener[] = "xdg-open";
  char* arguments[] = {opener, file.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, opener, nullptr, nullptr, arguments, environ) != 0) return kFileNotFound;
  // The opener hands the address on and ends; waiting keeps no zombie behind.
  int status = 0;
  pid_t ended;
  do {
    ended = waitpid(child, &status, 0);
  } while (ended == -1 && errno == EINTR);
  bool opened = ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return opened ? kShellSuccess : kFileNotFound;
}

void PosixHost::End() {
  std::fflush(nullptr);
  std::_Exit(1);  // only the start-up's failures end the program this way
}

PosixHost* CurrentPosixHost() {
  return dynamic_cast<PosixHost*>(&CurrentHost());
}

}  // namespace platform::portable
