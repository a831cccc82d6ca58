/*
 * Passes a shell request on to Windows, converting the owner window to the native handle type and
 * the returned instance value back to the platform's.
 */
#include "platform/shell.h"

#include "platform/win32/handles.h"

#include <windows.h>

#include <shellapi.h>

namespace platform {

HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand) {
  return win32::FromNative<HINSTANCE>(::ShellExecuteA(win32::ToNative<::HWND>(owner), operation,
                                                      file, parameters, directory, showCommand));
}

}  // namespace platform
