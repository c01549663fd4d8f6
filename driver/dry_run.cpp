/*
 * Runs the log through the trim's filter without changing it, and prints the figures. CountCutOff
 * reads the lines one by one and lets the filter's verdict decide how each is counted; ShowFigures
 * then only words the result.
 */
#include "driver/dry_run.h"

#include "trim/trim_filter.h"
#include "trim/trim_right.h"

namespace lopshear::driver {

namespace {

constexpr int kLogFile = 1;

std::string Counted(std::uint64_t count, std::string_view one, std::string_view more) {
  // Only 1 takes the singular, so 0 gives '0 entries'.
  return std::to_string(count) + " " + std::string(count == 1 ? one : more);
}

std::string FigureLine(std::string_view label, const LineCount& count) {
  return std::string(label) + Counted(count.entries, "entry", "entries") + ", " +
         Counted(count.lines, "line", "lines") + ", " + Counted(count.bytes, "byte", "bytes");
}

}  // namespace

DryRunFigures CountCutOff(trim::TextFiles& files, std::string_view log_path,
                          std::string_view cutoff_text) {
  DryRunFigures figures;
  files.OpenInput(log_path, kLogFile);
  trim::TrimFilter filter(cutoff_text);
  std::string line;
  while (!files.AtEnd(kLogFile)) {
    files.ReadLineInto(kLogFile, line);
    // The filter judges the line without trailing blanks, while the count receives the line as it
    // was read.
    figures.Count(line, filter.Admit(trim::TrimRight(line)));
  }
  files.CloseFile(kLogFile);
  return figures;
}

void ShowFigures(fatal::ConsolePort& console, const DryRunFigures& figures) {
  console.PrintLine(FigureLine("Kept:    ", figures.kept));
  console.PrintLine(FigureLine("Dropped: ", figures.dropped));
  // An empty text here stands for no kept date line, so it gets a sentence of its own.
  if (figures.first_kept_date_line.empty()) {
    console.PrintLine("No date line is kept.");
  } else {
    console.PrintLine("First kept date line: " + figures.first_kept_date_line);
  }
}

}  // namespace lopshear::driver
