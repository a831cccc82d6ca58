// The resources that the shipped program carries, read back from the built tessary.scr.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/resource_ids.h"

#include <windows.h>

namespace {

// Maps the program once for the whole suite, as data and without running its code. The handle is
// static because the suite's set-up and tear-down are; SetUp stops each test early if the file
// could not be loaded.
class ProgramResources : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = ::LoadLibraryExA(TESSARY_PROGRAM_PATH, nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) ::FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(module_, nullptr) << TESSARY_PROGRAM_PATH; }

  // The view points into the mapped module, so it is valid only until the suite's tear-down and
  // needs no release. A resource that is not found gives an empty view, which the callers' size
  // checks catch.
  static std::string_view Resource(LPCSTR name, LPCSTR type) {
    HRSRC found = ::FindResourceA(module_, name, type);
    if (found == nullptr) return {};
    const void* data = ::LockResource(::LoadResource(module_, found));
    return {static_cast<const char*>(data), ::SizeofResource(module_, found)};
  }

  static HMODULE module_;
};

HMODULE ProgramResources::module_ = nullptr;

TEST_F(ProgramResources, StringOneIsTheNameInTheListOfScreenSavers) {
  char text[64] = {};
  // LoadStringA returns the number of characters copied, and 0 when the string does not exist.
  ASSERT_GT(::LoadStringA(module_, 1, text, sizeof text), 0);
  EXPECT_STREQ(text, "Screen Tessary");
}

TEST_F(ProgramResources, TheIconIs32By32In16Colours) {
  // The group names one image; the image itself is a 4-bit bitmap with its mask.
  std::string_view group = Resource(MAKEINTRESOURCEA(TESSARY_PROGRAM_ICON), RT_GROUP_ICON);
  // A group is a 6-byte header followed by one 14-byte entry per image, so 20 bytes are the least
  // that hold one image.
  ASSERT_GE(group.size(), 6u + 14u);
  // Reads a little-endian 16-bit number: the bytes 04 00 give 4. The casts to unsigned char keep
  // bytes from 0x80 up from being sign-extended.
  auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                 static_cast<unsigned char>(group[at + 1]) << 8);
  };
  ASSERT_EQ(word(4), 1u) << "one image";
  EXPECT_EQ(static_cast<unsigned char>(group[6]), 32);
  EXPECT_EQ(static_cast<unsigned char>(group[7]), 32);
  EXPECT_EQ(static_cast<unsigned char>(group[8]), 16) << "colours";
  // The entry starts at offset 6. Its bit count lies 6 bytes in, at offset 12, and the image's
  // resource id 12 bytes in, at offset 18.
  EXPECT_EQ(word(6 + 6), 4u) << "bits per pixel";
  unsigned imageId = word(6 + 12);

  std::string_view image = Resource(MAKEINTRESOURCEA(imageId), RT_ICON);
  ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
  BITMAPINFOHEADER header;
  // Copied out and not cast in place, so nothing depends on how the resource's bytes are aligned.
  memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // the colours and the mask
  EXPECT_EQ(header.biBitCount, 4);

  // Beyond the raw bytes, the system itself must be able to build an icon from the group.
  HICON icon = static_cast<HICON>(::LoadImageA(module_, MAKEINTRESOURCEA(TESSARY_PROGRAM_ICON),
                                               IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ::DestroyIcon(icon);
}

TEST_F(ProgramResources, TheHandCursorPointsFromItsHotSpot) {
  HCURSOR cursor = static_cast<HCURSOR>(::LoadImageA(module_, MAKEINTRESOURCEA(TESSARY_HAND_CURSOR),
                                                     IMAGE_CURSOR, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_NE(cursor, nullptr);
  // GetIconInfo creates new bitmaps that the caller owns, hence the deletions below. hbmColor is
  // null for a monochrome cursor.
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(cursor, &info));
  // False marks a cursor, for which the hot spot comes from the resource; an icon's is always its
  // centre.
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 5u);
  EXPECT_EQ(info.yHotspot, 1u);
  BITMAP mask{};
  ::GetObjectA(info.hbmMask, sizeof mask, &mask);
  EXPECT_EQ(mask.bmWidth, 32);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  ::DestroyCursor(cursor);
}

// Looks up one named string in the given block of the version resource. Each step that can fail
// returns its own text in parentheses, so a failed comparison shows how far the lookup got.
std::string VersionString(const std::string& block, const char* name) {
  DWORD ignored = 0;
  DWORD size = ::GetFileVersionInfoSizeA(TESSARY_PROGRAM_PATH, &ignored);
  if (size == 0) return "(no version resource)";
  std::string data(size, '\0');
  if (!::GetFileVersionInfoA(TESSARY_PROGRAM_PATH, 0, size, data.data())) return "(unreadable)";
  void* value = nullptr;
  UINT length = 0;
  std::string path = "\\StringFileInfo\\" + block + "\\" + name;
  if (!::VerQueryValueA(data.data(), path.c_str(), &value, &length)) return "(missing)";
  // The value points into data, so it is copied into the returned string before data is destroyed.
  return static_cast<const char*>(value);
}

TEST_F(ProgramResources, VersionNamesTheProductAndItsRelease) {
  EXPECT_EQ(VersionString("040904E4", "ProductName"), "Screen Tessary");
  EXPECT_EQ(VersionString("040904E4", "FileDescription"), "Screen Tessary");
  EXPECT_EQ(VersionString("040904E4", "ProductVersion"), "1.0b2");
  EXPECT_EQ(VersionString("040904E4", "FileVersion"), "1.0b2");
}

TEST_F(ProgramResources, TheManifestDeclaresDpiAwareness) {
  std::string manifest(Resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
  // Only the end of the element is matched, which leaves the attributes in its opening tag free to
  // vary.
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos);
}

}  // namespace
