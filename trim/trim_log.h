// The trimming of the caller log: the backup is read line by line and the
// log written anew without the entries dated before the cut-off.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fatal/console_port.h"
#include "fatal/termination.h"
#include "trim/text_files.h"

namespace lopshear::trim {

struct LineCount {
  std::uint64_t entries = 0;  // date lines
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;    // as the new log holds them: the line as it stands, CR LF
};

// What a cut-off keeps and drops, counted line by line as the trim takes
// the lines: the trim's own figures, and those a dry run shows.
struct CutOffFigures {
  LineCount kept;
  LineCount dropped;
  std::string first_kept_date_line;  // empty when no date line is kept

  // Adds a line as the trim writes it; it is tested without its trailing
  // blanks.
  void Count(std::string_view line, bool kept_line);
};

// The backup is read as file 1 and the new log written as file 2 (into the
// file open on new_log when it is given, which the giver closes). A line is
// tested without its trailing spaces and written as it stands while the keep
// flag is set.
// Ends the run through EndProgram, which closes both files (or through
// FatalError when an operation fails). With figures given, every line is
// counted there as it is kept or dropped.
[[noreturn]] void TrimLog(TextFiles& files, fatal::ConsolePort& console,
                          fatal::Termination& termination, std::string_view backup_path,
                          std::string_view log_path, std::string_view cutoff_text,
                          std::optional<platform::Handle> new_log = std::nullopt,
                          CutOffFigures* figures = nullptr);

}  // namespace lopshear::trim
