/*
 * Decides whether a cut-off would drop every entry of the log, and ends the run if so. Each line
 * goes without its trailing blanks to the trim's filter, and while nothing is kept the newest date
 * line is remembered for the message. The verdict falls in AllRead, after the last line: a log
 * without date lines passes, while one with date lines and none kept raises the error.
 */
#include "driver/cut_off_check.h"

#include "driver/dos_path_note.h"
#include "driver/failure_causes.h"
#include "trim/compare_text.h"
#include "trim/trim_right.h"

namespace lopshear::driver {

namespace {

// A log record is 62 characters; a longer line is shown cut.
constexpr std::size_t kLongestShownLine = 80;

std::string Shown(std::string_view line) {
  if (line.size() <= kLongestShownLine) return std::string(line);
  return std::string(line.substr(0, kLongestShownLine)) + "...";
}

}  // namespace

void EntriesKept::Take(std::string_view line) {
  const std::string_view trimmed = trim::TrimRight(line);
  if (!filter_.StartsEntry(trimmed)) return;
  ++date_lines_;
  if (filter_.Admit(trimmed)) kept_any_ = true;
  // Once an entry is kept the newest line is no longer needed, so it stops being updated.
  if (kept_any_) return;
  const std::optional<trim::CalendarDate> date = trim::LeadingLineDate(trimmed);
  // The first date line is taken without a comparison, as there is nothing yet to compare it with.
  if (date_lines_ > 1 && !IsNewer(trimmed, date)) return;
  newest_.assign(trimmed);
  newest_date_ = date;
}

bool EntriesKept::IsNewer(std::string_view date_line,
                          const std::optional<trim::CalendarDate>& date) const {
  // A line with a date beats one without, whatever their text order; a tie is not newer, so the
  // earlier line stays.
  if (newest_date_) return date && *date > *newest_date_;
  if (date) return true;
  return trim::CompareText(date_line, newest_) == trim::Order::kAfter;
}

platform::HostCause DropsEveryEntryCause(platform::Files& files, const std::string& log_path,
                                         std::string_view cutoff_text, std::string_view newest) {
  return {"",
          "the cut-off " + std::string(cutoff_text) + " drops every entry of the log " +
              QuotedDosPath(files, log_path) + ": its newest date line, '" + Shown(newest) +
              "', is before it",
          "nothing was copied or changed; give an earlier --before date or more --keep-days, or "
          "answer the prompt with the date to drop every entry"};
}

CutOffCheck::CutOffCheck(RunParts& parts, std::string log_path, std::string cutoff_text)
    : parts_(parts),
      log_path_(std::move(log_path)),
      cutoff_text_(std::move(cutoff_text)),
      kept_(cutoff_text_) {}

void CutOffCheck::AllRead() {
  if (!kept_.DropsEveryEntry()) return;
  const platform::HostCause cause =
      DropsEveryEntryCause(parts_.machine.files(), log_path_, cutoff_text_, kept_.NewestDateLine());
  const fatal::CauseSource others = FailureCauses(parts_.machine, log_path_);
  // The cause is captured by value and answers for this one code only; other codes still reach the
  // general causes. It must be set before FatalError.
  parts_.termination.SetCauseSource([cause, others](fatal::ErrorCode code, std::uint16_t offset) {
    return code == fatal::error::kCutOffDropsAll ? cause : others(code, offset);
  });
  parts_.termination.FatalError(fatal::error::kCutOffDropsAll);
}

}  // namespace lopshear::driver
