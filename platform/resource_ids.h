// Numbers of the program's own resources, shared by the resource script and the code that asks
// for them, so the two cannot drift apart. The resource compiler reads only the macros.
#pragma once

#define TESSARY_PROGRAM_ICON 1
#define TESSARY_HAND_CURSOR 2

#ifndef RC_INVOKED
#include "platform/types.h"

namespace platform {

inline constexpr ResourceId kProgramIcon{TESSARY_PROGRAM_ICON};
inline constexpr ResourceId kHandCursor{TESSARY_HAND_CURSOR};

}  // namespace platform
#endif
