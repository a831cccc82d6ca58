/*
 * Runs a fixed number of frames and prints hashes of the screen, so that runs on different
 * displays can be compared line by line. DrawAndReport leads: it stores the block counts in the
 * registry, lets RunFrames draw and check the final block positions, then hashes the screen before
 * and after it is restored. The caller supplies the function that reads the screen and must have
 * put its picture there first.
 */
#include "tests/e2e/frame_hash/frame_scenario.h"

#include <cinttypes>
#include <cstdio>

#include "common/dword_bytes.h"
#include "effect/block_grid.h"
#include "effect/screen.h"
#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/registry.h"
#include "settings/settings_store.h"

namespace frame_hash {
namespace {

bool StoreCount(platform::HKEY key, const char* name, std::int32_t count) {
  const auto bytes = common::DwordBytes(static_cast<std::uint32_t>(count));
  return platform::RegSetValueExA(key, name, 0, platform::REG_DWORD, bytes.data(), 4) ==
         platform::ERROR_SUCCESS;
}

bool Overlap(const modScreen::BlockState& a, const modScreen::BlockState& b) {
  // Strict comparisons, so blocks that only touch do not overlap: one with Right 100 and one with
  // Left 100 share no pixel.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

}  // namespace

std::uint64_t Fnv1a64(const std::vector<platform::COLORREF>& pixels) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (platform::COLORREF pixel : pixels) {
    // Feeds red, green and blue in that order and leaves out the top byte, so stray bits there
    // cannot change the hash. Pixel order matters; no pixels at all gives the starting value.
    for (int shift = 0; shift < 24; shift += 8) {
      hash ^= (pixel >> shift) & 0xFFu;
      hash *= 0x100000001b3ull;
    }
  }
  return hash;
}

std::string Hex(std::uint64_t value) {
  // Sixteen digits and the closing zero. Leading zeros are kept, so the hashes have equal length.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

bool StoreBlockCounts() {
  platform::HKEY key{};
  platform::DWORD disposition = 0;
  if (platform::RegCreateKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0, nullptr,
                                platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS,
                                nullptr, &key, &disposition) != platform::ERROR_SUCCESS) {
    return false;
  }
  // The second count is not written if the first fails, but the key is closed either way.
  const bool stored = StoreCount(key, "XBlocks", kColumns) && StoreCount(key, "YBlocks", kRows);
  platform::RegCloseKey(key);
  return stored;
}

void RemoveBlockCounts() {
  platform::HKEY key{};
  if (platform::RegOpenKeyExA(platform::HKEY_CURRENT_USER, settings::kSettingsKey, 0,
                              platform::KEY_ALL_ACCESS, &key) != platform::ERROR_SUCCESS) {
    // Without the key there is nothing to remove.
    return;
  }
  platform::RegDeleteValueA(key, "XBlocks");
  platform::RegDeleteValueA(key, "YBlocks");
  platform::RegCloseKey(key);
}

Geometry RunFrames() {
  modScreen::InitScreen();
  for (int frame = 0; frame < kFrames; ++frame) modScreen::DrawFrame();

  Geometry geometry{0, 0};
  std::vector<const modScreen::BlockState*> blocks;
  // Columns and rows count from 1 up to and including the block counts.
  for (std::int32_t column = 1; column <= modScreen::nXBlocks; ++column) {
    for (std::int32_t row = 1; row <= modScreen::nYBlocks; ++row) {
      const modScreen::BlockState& block = modScreen::Blocks(column, row);
      // Right and Bottom are exclusive, so a block may end exactly at the screen's width or
      // height.
      if (block.Left < 0 || block.Top < 0 || block.Right > modScreen::lScreenWidth ||
          block.Bottom > modScreen::lScreenHeight) {
        ++geometry.blocksPastEdge;
      }
      // Compares only with blocks seen before, so each pair counts once: three blocks on top of
      // each other give 3 pairs.
      for (const modScreen::BlockState* earlier : blocks) {
        if (Overlap(*earlier, block)) ++geometry.overlappingPairs;
      }
      blocks.push_back(&block);
    }
  }
  return geometry;
}

void PrintSettingsLine(platform::COLORREF desktop) {
  std::printf("screen %dx%d desktop %06x counts %dx%d block %dx%d frames %d\n",
              int(modScreen::lScreenWidth), int(modScreen::lScreenHeight),
              unsigned(desktop & 0xFFFFFFu), int(modScreen::nXBlocks), int(modScreen::nYBlocks),
              int(modScreen::lBlockWidth), int(modScreen::lBlockHeight), kFrames);
}

void PrintHashLine(const char* stage, const std::vector<platform::COLORREF>& pixels) {
  std::printf("%s fnv1a64 %s\n", stage, Hex(Fnv1a64(pixels)).c_str());
}

void PrintGeometryLine(const Geometry& geometry) {
  std::printf("last frame: %d blocks past an edge, %d overlapping pairs\n", geometry.blocksPastEdge,
              geometry.overlappingPairs);
}

bool DrawAndReport(const std::function<std::vector<platform::COLORREF>()>& screen) {
  if (!StoreBlockCounts()) {
    std::printf("the block counts could not be stored\n");
    return false;
  }
  // Runs before the settings line is printed, because that line shows the screen and block sizes
  // held by modScreen after InitScreen.
  const Geometry geometry = RunFrames();
  PrintSettingsLine(platform::GetSysColor(platform::COLOR_BACKGROUND));
  PrintGeometryLine(geometry);
  // Must be read before RestoreScreen, which changes what is on the screen.
  PrintHashLine("frames", screen());
  modScreen::RestoreScreen();
  PrintHashLine("restored", screen());
  return true;
}

}  // namespace frame_hash
