// The trimming filter's decision for each log line: the keep flag, set afresh
// on every date line and followed by every other line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trim/date_key.h"
#include "trim/date_line_heads.h"
#include "trim/date_order.h"

namespace lopshear::trim {

// The first two bytes of a line, or the whole line when it is shorter.
inline std::string_view LineHead(std::string_view line) { return line.substr(0, 2); }

// A line that begins an entry: its head is not "**" and reads as a number
// greater than 0. A head that refuses to be read as a number is no date line;
// it is carried along with its entry.
bool IsDateLine(std::string_view line);

class TrimFilter {
 public:
  explicit TrimFilter(std::string_view cutoff_text);

  // Takes the next line, its trailing spaces already removed; true when the
  // line is to be written to the new log.
  bool Admit(std::string_view line) {
    if (heads_.IsDateLine(LineHead(line))) keep_ = KeepsEntry(line);
    return keep_;
  }

  bool keeping() const { return keep_; }

  // Whether the line, its trailing spaces already removed, begins an entry.
  bool StartsEntry(std::string_view line) { return heads_.IsDateLine(LineHead(line)); }

 private:
  // Whether the entry that the date line begins is kept. A line of the
  // board's form against a cut-off date is one comparison of keys; every
  // other line takes the exact rules.
  bool KeepsEntry(std::string_view date_line) const {
    if (cutoff_key_ != kNoDateKey) {
      const DateKey line_key = ShortFormDateKey(date_line);
      if (line_key != kNoDateKey) return line_key >= cutoff_key_;
    }
    return KeepsEntryByExactRules(date_line);
  }

  bool KeepsEntryByExactRules(std::string_view date_line) const;

  std::string cutoff_text_;
  std::optional<CalendarDate> cutoff_date_;
  DateKey cutoff_key_;  // kNoDateKey when the cut-off begins with no date
  DateLineHeads heads_;  // its own answers, 64 KiB, looked up without a call
  bool keep_ = true;  // lines before the first date line are kept
};

}  // namespace lopshear::trim
