// A dry run: the log is read as the trimming would read it and the figures
// of what the cut-off keeps and drops are shown; nothing is copied,
// removed or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fatal/console_port.h"
#include "trim/text_files.h"

namespace lopshear::driver {

struct LineCount {
  std::uint64_t entries = 0;  // date lines
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;    // as the new log holds them: no trailing blanks, CR LF
};

struct DryRunFigures {
  LineCount kept;
  LineCount dropped;
  std::string first_kept_date_line;  // empty when no date line is kept
};

// Reads the log through the text files (opened and closed again).
DryRunFigures CountCutOff(trim::TextFiles& files, std::string_view log_path,
                          std::string_view cutoff_text);

// The figures as screen lines.
void ShowFigures(fatal::ConsolePort& console, const DryRunFigures& figures);

}  // namespace lopshear::driver
