// Bookkeeping of the portable graphics objects, for the device's reset and for tests.
#pragma once

namespace platform::portable {

// Device contexts, bitmaps and brushes created and not yet deleted (stock objects excluded).
int LiveGdiObjects();
// Forgets every object, as at the start of a new process.
void ResetGdiObjects();

}  // namespace platform::portable
