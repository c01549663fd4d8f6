// The banner every run shows and the usage screen of a run without argument.
#pragma once

#include "driver/console.h"

namespace lopshear::driver {

inline constexpr const char* kNoticeLine = "Copyright 2026 the Lopshear developers; no warranty.";

// Clears the screen and shows the two banner lines and an empty row.
void ShowBanner(Console& console);
// The usage screen, after the banner.
void ShowUsage(Console& console);

}  // namespace lopshear::driver
