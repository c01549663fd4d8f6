#include "driver/dry_run.h"

#include "trim/trim_filter.h"
#include "trim/trim_right.h"

namespace lopshear::driver {

namespace {

constexpr int kLogFile = 1;
constexpr std::uint64_t kLineEndBytes = 2;

void Count(LineCount& count, std::string_view line) {
  if (trim::IsDateLine(line)) ++count.entries;
  ++count.lines;
  count.bytes += line.size() + kLineEndBytes;
}

std::string Counted(std::uint64_t count, std::string_view one, std::string_view more) {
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
    trim::TrimRightInPlace(line);
    const bool kept = filter.Admit(line);
    Count(kept ? figures.kept : figures.dropped, line);
    if (kept && figures.first_kept_date_line.empty() && trim::IsDateLine(line))
      figures.first_kept_date_line = line;
  }
  files.CloseFile(kLogFile);
  return figures;
}

void ShowFigures(fatal::ConsolePort& console, const DryRunFigures& figures) {
  console.PrintLine(FigureLine("Kept:    ", figures.kept));
  console.PrintLine(FigureLine("Dropped: ", figures.dropped));
  if (figures.first_kept_date_line.empty()) {
    console.PrintLine("No date line is kept.");
  } else {
    console.PrintLine("First kept date line: " + figures.first_kept_date_line);
  }
}

}  // namespace lopshear::driver
