// A dry run: the log is read as the trimming would read it and the figures
// of what the cut-off keeps and drops are shown; nothing is copied,
// removed or written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fatal/console_port.h"
#include "trim/text_files.h"
#include "trim/trim_log.h"

namespace lopshear::driver {

// The trim's own counting, so that a dry run tells what the trim does.
using LineCount = trim::LineCount;
using DryRunFigures = trim::CutOffFigures;

// Reads the log through the text files (opened and closed again).
DryRunFigures CountCutOff(trim::TextFiles& files, std::string_view log_path,
                          std::string_view cutoff_text);

// The figures as screen lines.
void ShowFigures(fatal::ConsolePort& console, const DryRunFigures& figures);

}  // namespace lopshear::driver
