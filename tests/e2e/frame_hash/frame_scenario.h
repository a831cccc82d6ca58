// One fixed run of the frame composition, the same on the real GDI and on the headless device:
// a known picture on the screen, the block counts in the registry, InitScreen and a fixed number
// of frames. Each side prints what its screen shows as a hash; the two must agree.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace frame_hash {

// 23 columns and 18 rows on a 1024 x 768 screen round the blocks up to 45 x 43: the last
// column and row start past the edges. Two hundred frames let the blocks cross and overlap.
inline constexpr std::int32_t kColumns = 23;
inline constexpr std::int32_t kRows = 18;
inline constexpr int kFrames = 200;

// FNV-1a, 64 bits, over red, green and blue of every pixel, row-major. The top byte is left
// out: a 24-bit display leaves it 0 on one side and the portable bitmaps may not.
std::uint64_t Fnv1a64(const std::vector<platform::COLORREF>& pixels);
std::string Hex(std::uint64_t value);

// Stores XBlocks and YBlocks for the current user; false when the registry refused.
bool StoreBlockCounts();
void RemoveBlockCounts();

struct Geometry {
  int blocksPastEdge;    // blocks of the last frame that reach beyond the screen
  int overlappingPairs;  // pairs of blocks of the last frame that cover each other in part
};

// InitScreen and kFrames calls of DrawFrame; the screen then shows the last frame.
Geometry RunFrames();

// The lines both programs print, so that a script can compare them as text.
void PrintSettingsLine(platform::COLORREF desktop);
void PrintHashLine(const char* stage, const std::vector<platform::COLORREF>& pixels);
void PrintGeometryLine(const Geometry& geometry);

// The scenario after the picture is on the screen: stores the counts, draws the frames and
// restores the screen, printing the settings, the geometry and the hashes of what `screen` reads
// after the frames and after the restore. False (said on standard output) when the counts could
// not be stored.
bool DrawAndReport(const std::function<std::vector<platform::COLORREF>()>& screen);

}  // namespace frame_hash
