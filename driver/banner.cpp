/*
 * Prints the fixed opening and help screens through the console, line by line. Both choose colour
 * 15 and leave it set, so later output keeps it until another colour is chosen. Only the banner
 * clears the screen; the usage text goes on below what is already there.
 */
#include "driver/banner.h"

namespace lopshear::driver {

void ShowBanner(Console& console) {
  // Clearing comes before the colour change, so the blank cells keep the colour that was current
  // until then.
  console.ClearScreen();
  console.SetColour(15);
  console.PrintLine("Lopshear 1.0  - PCBoard 14.5x Caller Log Size Controller");
  console.PrintLine(kNoticeLine);
  console.PrintLine("");
}

void ShowUsage(Console& console) {
  console.PrintLine("");
  console.SetColour(15);
  console.PrintLine("LOPSHEAR 1.0   PCBoard Caller Log Size Controller");
  console.PrintLine("");
  console.PrintLine("");
  console.PrintLine("Parameters:    LOPSHEAR [drive:\\path\\filename]");
  console.PrintLine("");
  console.PrintLine("                        (path & filename of caller log)");
  console.PrintLine("");
  console.PrintLine("Example:");
  console.PrintLine("");
  console.PrintLine("                lopshear c:\\pcb\\main\\caller");
  console.PrintLine("");
  console.PrintLine("When prompted, enter the date (MM-DD-YY format) to delete up to.");
  console.PrintLine("");
  console.PrintLine("");
  console.PrintLine(kNoticeLine);
  console.PrintLine("");
}

}  // namespace lopshear::driver
