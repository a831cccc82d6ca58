/*
 * Turns a shell call into a ShellRequest for the current host and returns the host's result as a
 * handle.
 */
#include <optional>
#include <string>

#include "platform/portable/seams/backends.h"
#include "platform/shell.h"

namespace platform {
namespace {

constexpr std::uint32_t kFileNotFound = 2;

// Keeps a null argument apart from an empty text.
std::optional<std::string> Optional(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand) {
  // The request's file cannot be built from null.
  if (!file) return HINSTANCE{kFileNotFound};
  portable::ShellRequest request{
      owner, Optional(operation), file, Optional(parameters), Optional(directory), showCommand};
  return HINSTANCE{portable::CurrentHost().OpenWithShell(request)};
}

}  // namespace platform
