// An unattended run never drops every entry: the cut-off given on the
// command line is tried on the log's lines, by the trim's own rules, in the
// reading of the log before the copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "backup/log_shape.h"
#include "driver/run_parts.h"
#include "trim/date_order.h"
#include "trim/trim_filter.h"

namespace lopshear::driver {

// Whether a cut-off keeps any of the log's entries.
class EntriesKept {
 public:
  explicit EntriesKept(std::string_view cutoff_text) : filter_(cutoff_text) {}

  // The next line of the log, trailing blanks still on.
  void Take(std::string_view line);

  // The log holds date lines and the cut-off keeps none of them.
  bool DropsEveryEntry() const { return date_lines_ > 0 && !kept_any_; }
  bool KeepsAnEntry() const { return kept_any_; }

  // While none is kept, the newest date line so far, trailing blanks
  // removed: of the date lines that begin with a date, the one of the
  // latest date; where none does, the one latest in the text order. The
  // first of equals.
  const std::string& NewestDateLine() const { return newest_; }

 private:
  bool IsNewer(std::string_view date_line, const std::optional<trim::CalendarDate>& date) const;

  trim::TrimFilter filter_;
  std::string newest_;
  std::optional<trim::CalendarDate> newest_date_;
  std::uint64_t date_lines_ = 0;
  bool kept_any_ = false;
};

// The reason line of error 97: the cut-off, the log and its newest date
// line, and what to do.
platform::HostCause DropsEveryEntryCause(platform::Files& files, const std::string& log_path,
                                         std::string_view cutoff_text, std::string_view newest);

// Reads the log's lines before the copy; once the log is read, ends the
// run with error 97 when the cut-off keeps none of its entries.
class CutOffCheck : public backup::LogLines {
 public:
  CutOffCheck(RunParts& parts, std::string log_path, std::string cutoff_text);
  void Line(std::string_view line) override { kept_.Take(line); }
  // Once an entry is kept, the cut-off cannot drop them all.
  bool Settled() const override { return kept_.KeepsAnEntry(); }
  void AllRead() override;

 private:
  RunParts& parts_;
  std::string log_path_;
  std::string cutoff_text_;
  EntriesKept kept_;
};

}  // namespace lopshear::driver
