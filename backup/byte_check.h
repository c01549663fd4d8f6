// The byte check made in the same pass as the trim: each window read from
// the backup is compared with as many bytes of the log, read on from the
// log's own handle. The backup must be the log's beginning byte for byte,
// and at least as long as the log was when the copy began. Both files are
// read on the run's own thread, one window after the other.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fatal/error_codes.h"
#include "fatal/termination.h"
#include "platform/byte_buffer.h"
#include "platform/machine.h"

namespace lopshear::backup {

class ByteCheck {
 public:
  // backup and log: open for reading at their starts; they stay their
  // giver's, who closes them. length_at_copy: the log's length when the
  // copy began.
  ByteCheck(platform::Files& files, platform::Handle backup, platform::Handle log,
            std::uint64_t length_at_copy);

  // Reads the backup's next bytes, at most count (no more than buffer
  // holds), to buffer's start, compares them with the log's next bytes, and
  // returns how many: 0 at the backup's end, and from the first difference
  // or refused read on (the check has its verdict then). Never ends the
  // run, also after a device failure.
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count);

  // Reads and compares what is left of the backup. Ends the run (the files
  // untouched) with 91 when the backup is not the log's beginning, or is
  // shorter than the log was when the copy began; with 75 when a read was
  // refused; with a device failure's own code. Else the check has passed,
  // and the log's read position lies right after the bytes the backup holds.
  void Finish(fatal::Termination& termination);

  bool passed() const { return passed_; }

 private:
  // The log's next count bytes, compared with bytes; false (the verdict
  // given) when they differ, the log ends first or its read is refused.
  bool MatchesLog(const std::uint8_t* bytes, std::size_t count);
  // The verdict: the first thing that went wrong, which ends the reading.
  void Stop(fatal::ErrorCode failure);

  platform::Files& files_;
  const platform::Handle backup_;
  const platform::Handle log_;
  const std::uint64_t length_at_copy_;
  platform::ByteBuffer log_window_;
  std::uint64_t matched_ = 0;
  fatal::ErrorCode failure_ = 0;
  bool at_end_ = false;
  bool passed_ = false;
};

}  // namespace lopshear::backup
