// The handle constants of our interface are pointers on the system's side, so they are compared
// here at run time rather than at compile time.
#include <gtest/gtest.h>

#include "platform/constants.h"
#include "platform/win32/handles.h"

namespace ours {
constexpr platform::HWND kTopmost = platform::HWND_TOPMOST;
constexpr platform::ResourceId kArrow = platform::IDC_ARROW;
constexpr platform::HKEY kRoots[] = {platform::HKEY_CLASSES_ROOT, platform::HKEY_CURRENT_USER,
                                     platform::HKEY_LOCAL_MACHINE, platform::HKEY_USERS};
}  // namespace ours

#include <windows.h>

namespace {

using platform::win32::ToNative;

TEST(InterfaceConstants, HandleConstantsAreTheSystemsHandles) {
  EXPECT_EQ(ToNative<::HWND>(ours::kTopmost), HWND_TOPMOST);
  EXPECT_EQ(MAKEINTRESOURCEA(ours::kArrow.value), IDC_ARROW);
  const ::HKEY roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ToNative<::HKEY>(ours::kRoots[i]), roots[i]) << i;
}

}  // namespace
