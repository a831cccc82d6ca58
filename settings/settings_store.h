// The settings: the block grid's size under HKEY_CURRENT_USER\SOFTWARE\Merrowin\Tessary, values
// XBlocks (columns) and YBlocks (rows, read but never written). Each operation uses its own
// registry object, so no key stays open beyond it.
#pragma once

#include <cstdint>

#include "common/screen_size.h"
#include "settings/block_counts.h"

namespace settings {

inline constexpr const char* kSettingsKey = "SOFTWARE\\Merrowin\\Tessary";
inline constexpr const char* kColumnsValue = "XBlocks";
inline constexpr const char* kRowsValue = "YBlocks";

// The saver's read: the counts to build the grid from, by the rule of block_counts.h. A key
// that is missing or cannot be opened with full access holds nothing.
BlockCounts ReadBlockCounts(const ScreenShape& screen);
// The same with the screen's size in pixels and in twips.
BlockCounts ReadBlockCounts(const common::PixelSize& screen, double widthTwips, double heightTwips);
// The screen's shape from its pixels and the run-time twips-per-pixel factors.
ScreenShape ScreenShapeOf(const common::PixelSize& screen);
// The same with the screen's shape from its pixels and the run-time twips-per-pixel factors.
BlockCounts ReadBlockCounts(const common::PixelSize& screen);

// The dialog's read of XBlocks: the value its scroll bar starts from, the saver's column count
// as near as the dialog's range allows (block_counts.h).
std::int16_t ReadDialogColumns();

// The dialog's write: creates the key when missing and stores `columns` as XBlocks. False when
// either step failed; the dialog shows nothing either way.
bool SaveColumns(std::int32_t columns);

}  // namespace settings
