// The trim made while another part of the program reads the backup for a
// purpose of its own (the byte check): the lines of each piece it reads are
// trimmed into the new log at once, but the trim's screen texts and any
// failure it meets wait until that other part has finished and lets the
// trim end.
#pragma once

#include <string_view>

#include "fatal/console_port.h"
#include "fatal/error_codes.h"
#include "fatal/termination.h"
#include "trim/byte_source.h"
#include "trim/text_files.h"
#include "trim/trim_log.h"

namespace lopshear::trim {

class DeferredTrim {
 public:
  DeferredTrim(TextFiles& files, fatal::Termination& termination)
      : files_(files), termination_(termination) {}
  // A trim that was never ended (the run ended before, by another part's
  // failure) gives its files up: nothing buffered is written.
  ~DeferredTrim();
  DeferredTrim(const DeferredTrim&) = delete;
  DeferredTrim& operator=(const DeferredTrim&) = delete;

  // Reads the backup (file 1, named backup_path, its bytes from source) and
  // writes the new log (file 2, into the file open on new_log, which stays
  // its giver's) as TrimLog does, without a word on the screen. Returns when
  // the source gives no more bytes, or at the trim's first failure, which
  // is kept and nothing more is read or trimmed. The backup's file is
  // closed then; the new log's stays open with its last block.
  void Run(ByteSource& source, std::string_view backup_path, std::string_view log_path,
           std::string_view cutoff_text, platform::Handle new_log, CutOffFigures* figures);

  // The failure the trim met (its error code), or 0.
  fatal::ErrorCode failure() const { return failure_; }

  // Shows what TrimLog shows and ends the run as TrimLog ends it: the
  // failure kept is reported where the loop would have reported it.
  [[noreturn]] void End(fatal::ConsolePort& console);

 private:
  TextFiles& files_;
  fatal::Termination& termination_;
  fatal::ErrorCode failure_ = 0;
  bool log_opened_ = false;
  bool ended_ = false;
};

}  // namespace lopshear::trim
