/*
 * Answers system colour queries by passing the index to the current display.
 */
#include "platform/gdi.h"
#include "platform/portable/seams/backends.h"

namespace platform {

DWORD GetSysColor(int colourIndex) {
  return portable::CurrentDisplay().SysColor(colourIndex);
}

}  // namespace platform
