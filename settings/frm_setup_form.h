// What the setup dialog looks like: its window and its controls, positions in twips.
#pragma once

#include "platform/dialog.h"

namespace setup_form {

// The project's home page, shown and opened by the address label.
inline constexpr const char* kHomePage = "http://www.screentessary.com/";

const platform::FormDescription& Description();

}  // namespace setup_form
