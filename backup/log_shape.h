// Whether the log is a DOS text as the board writes it: lines ended by
// CR LF, and nothing after an end mark (Ctrl-Z) but further end marks and
// line ends. Any other log would be read as one long line, or cut short at
// the end mark, and the trim would empty it or lose its tail.
#pragma once

#include <cstdint>
#include <string>

#include "fatal/termination.h"
#include "platform/machine.h"

namespace lopshear::backup {

struct LogShape {
  enum class Kind {
    kDosText,          // also an empty log, or one without a line end
    kBareLineFeed,     // the first line end is a line feed without CR before it
    kDataAfterEndMark, // an end mark followed by other bytes
    kUnread,           // the log could not be opened or read: others report that
  };
  Kind kind = Kind::kDosText;
  // kDataAfterEndMark: the position of that end mark, counted from 1.
  std::uint64_t end_mark_byte = 0;
};

// Reads the log (read-only, in large pieces) and tells its shape. A device
// failure while reading leaves the shape unread.
LogShape ExamineLogShape(platform::Files& files, const std::string& log_path);

// Ends the run with error 96 when the log is no DOS text; returns when it is
// one, or could not be read (the copy then reports why).
void RefuseUnlessDosText(platform::Files& files, fatal::Termination& termination,
                         const std::string& log_path);

}  // namespace lopshear::backup
