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

// The saver's read, with the screen's size in pixels and in twips: the counts to build the
// grid from, already brought into range (block_counts.h).
BlockCounts ReadBlockCounts(const common::PixelSize& screen, double widthTwips, double heightTwips);
// The same with the screen's twips from its pixels and the run-time twips-per-pixel factors.
BlockCounts ReadBlockCounts(const common::PixelSize& screen);

// The dialog's read of XBlocks: `value` is the 32-bit value as read (9 when the key is missing
// or cannot be opened with full access, or the value is missing), as yet unchecked;
// `readSucceeded` is false when the value was there but could not be read (it then holds what
// the failed read left: 0 unless the platform wrote into it).
struct StoredColumns {
  bool readSucceeded;
  std::int32_t value;
};
StoredColumns ReadDialogColumns();

// The dialog's write: creates the key when missing and stores `columns` as XBlocks. False when
// either step failed; the dialog shows nothing either way.
bool SaveColumns(std::int32_t columns);

}  // namespace settings
