// Whether the log is a DOS text as the board writes it: every line feed
// right after a carriage return, and nothing after an end mark (Ctrl-Z) but
// further end marks and line ends. Any other log would be read as long
// lines, or cut short at the end mark, and the trim would empty it or lose
// its tail. The same reading can hand each line of the log to a reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::backup {

struct LogShape {
  enum class Kind {
    kDosText,          // also an empty log, or one without a line end
    kBareLineFeed,     // a line feed without CR right before it, before any end mark
    kDataAfterEndMark, // an end mark followed by other bytes
    kUnread,           // the log could not be opened or read: others report that
  };
  Kind kind = Kind::kDosText;
  // kDataAfterEndMark: the position of that end mark, counted from 1.
  std::uint64_t end_mark_byte = 0;
  // kBareLineFeed: the position of the first bare line feed, counted from 1.
  std::uint64_t bare_line_feed_byte = 0;
};

// Takes the lines of the log as the trim will read them: each ended by a
// carriage return (a line feed right after it goes with it), NUL bytes
// dropped, nothing from the end mark on. A line longer than kLongestLine
// is handed as its first kLongestLine bytes; the trim refuses such a line.
class LogLines {
 public:
  static constexpr std::size_t kLongestLine = 32767;
  virtual ~LogLines() = default;
  virtual void Line(std::string_view line) = 0;
  // True once no further line can change what these lines tell: the
  // reading then hands on no more of them.
  virtual bool Settled() const = 0;
  // The whole log was read and is a DOS text; nothing is copied yet. May
  // end the run.
  virtual void AllRead() = 0;
};

// Reads the log (read-only, in windows of 1 MiB) and tells its shape;
// hands its lines to lines where given. A device failure while reading
// leaves the shape unread.
LogShape ExamineLogShape(platform::Files& files, const std::string& log_path,
                         LogLines* lines = nullptr);

// Ends the run with error 96 when the log is no DOS text; then, when lines
// are given and the log was read whole, lets them end it (AllRead). Returns
// when the log is a DOS text, or could not be read (the copy then reports
// why).
void RefuseUnlessDosText(platform::Files& files, fatal::Termination& termination,
                         const std::string& log_path, LogLines* lines = nullptr);

}  // namespace lopshear::backup
