// Opening a document or address with the user's default handler.
#pragma once

#include "platform/types.h"

namespace platform {

// A result above 32 means success.
HINSTANCE ShellExecuteA(HWND owner, const char* operation, const char* file, const char* parameters,
                        const char* directory, int showCommand);

}  // namespace platform
