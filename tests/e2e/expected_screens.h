// The texts of the screens that the end-to-end tests read back.
#pragma once

#include <string>

#include "driver/banner.h"

namespace lopshear::e2e {

inline const std::string kBanner = "Lopshear 1.0  - PCBoard 14.5x Caller Log Size Controller";
inline const std::string kNotice = driver::kNoticeLine;
inline const std::string kPrompt = "Date to delete prior to (format is MM-DD-YY) : ? ";
// The prompt as a screen row shows it, without its trailing blank.
inline const std::string kPromptRow = "Date to delete prior to (format is MM-DD-YY) : ?";

// Standard output of a run whose argument is the log C:\CALLER, up to the
// prompt, both standard streams redirected.
inline std::string BatchOutputBeforePrompt(const std::string& log_path,
                                           const std::string& log_directory) {
  return kBanner + "\r\n" + kNotice + "\r\n\r\n\r\n" +
         "Backing up " + log_path + "...\r\n" +
         "Back up filename is " + log_directory + "\\CALLER.BAK\r\n" +
         "Unless deleted manually, it won't be replaced until Lopshear is re-run\r\n\r\n\r\n" +
         "Please enter the date that you wish to DELETE entries PRIOR to.\r\n" +
         "For example if you wanted to keep entries from 04-13-93 to present,\r\n" +
         "you would enter \"04-13-93\" without the quotes.\r\n\r\n" + kPrompt;
}

// The PC colour of a text, as the palette index a terminal emulator reports
// for the SGR colours that the screen uses.
inline int PaletteIndex(int pc_colour) {
  static const int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiOrder[pc_colour & 7] + (pc_colour & 8);
}

}  // namespace lopshear::e2e
