// The byte check made in the same pass as the trim: each piece read from
// the backup is compared with as many bytes of the log, read on from the
// log's own handle. The backup must be the log's beginning byte for byte,
// and at least as long as the log was when the copy began. While the trim
// works on one piece, the next two pieces of both files are read in the
// background where the host can (Files::StartRead).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "backup/half_compare.h"
#include "fatal/error_codes.h"
#include "fatal/termination.h"
#include "platform/byte_buffer.h"
#include "platform/machine.h"

namespace lopshear::backup {

class ByteCheck {
 public:
  // backup and log: open for reading at their starts; they stay their
  // giver's, who closes them before this object goes (a close waits for a
  // read under way into its buffers). length_at_copy: the log's length
  // when the copy began.
  // helpers: where a thread that compares half of each piece comes from;
  // without, the caller's thread compares all.
  ByteCheck(platform::Files& files, platform::Handle backup, platform::Handle log,
            std::uint64_t length_at_copy, platform::Process* helpers = nullptr);

  // Puts the backup's next bytes, at most count (no more than buffer
  // holds), at buffer's start, compared with the log's next bytes, and
  // returns how many: 0 at the backup's end, and from the first difference
  // or refused read on (the check has its verdict then). The buffer's
  // storage may be exchanged for the check's own, at least as large. Never
  // ends the run, also after a device failure.
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count);

  // Reads and compares what is left of the backup. Ends the run (the files
  // untouched) with 91 when the backup is not the log's beginning, or is
  // shorter than the log was when the copy began; with 75 when a read was
  // refused; with a device failure's own code. Else the check has passed,
  // and the log's read position lies right after the bytes the backup holds.
  void Finish(fatal::Termination& termination);

  bool passed() const { return passed_; }

 private:
  // The backup's next piece in ahead_, compared: finished where it was
  // started in the background, else read now. 0 at the end or on the verdict.
  std::size_t NextPiece(std::size_t count);
  // A piece of both files read ahead: where the reads go and the counts
  // asked (a log count of 0: no read of the log).
  struct PieceAhead {
    platform::ByteBuffer backup;
    platform::ByteBuffer log;
    std::size_t backup_count = 0;
    std::size_t log_count = 0;
  };
  static constexpr std::size_t kPiecesAhead = platform::Files::kMostReadsStarted;

  // Finishes the reads of the oldest piece read ahead, its backup bytes put
  // in ahead_ (got of them): false (the verdict given) when one was
  // refused. At the backup's end the pieces after it are let go.
  bool FinishReadsAhead(std::size_t& got);
  // Starts the reads of the next pieces of count bytes of both files, the
  // log's as far as its length at the copy, until kPiecesAhead are under way.
  void ReadAhead(std::size_t count);
  // The count bytes of the log read ahead into piece, added to those not
  // yet compared.
  void TakeLogReadAhead(PieceAhead& piece, std::size_t count);
  // The oldest piece under way, no longer counted as one; its reads are
  // still to be finished.
  PieceAhead& TakeOldestAhead();
  // Ends the reads of every piece still under way, their bytes unused.
  void LetReadsAheadGo();
  // Whether a piece under way reads the log.
  bool LogReadAhead() const;
  // The log's next count bytes in log_piece_ from log_begin_ on, those read
  // ahead first; false (the verdict given) when the log ends before.
  bool ReadLog(std::size_t count);
  // Compared bytes that a smaller request than the piece left in ahead_.
  std::size_t TakeLeftover(platform::ByteBuffer& buffer, std::size_t count);
  // The verdict: the first thing that went wrong, which ends the reading.
  void Stop(fatal::ErrorCode failure);

  platform::Files& files_;
  std::optional<HalfCompare> compare_;
  const platform::Handle backup_;
  const platform::Handle log_;
  const std::uint64_t length_at_copy_;
  // The backup's piece being read or compared, and the log's bytes read
  // but not yet compared ([log_begin_, log_end_)).
  platform::ByteBuffer ahead_;
  platform::ByteBuffer log_piece_;
  std::size_t log_begin_ = 0;
  std::size_t log_end_ = 0;
  // The pieces read while one is compared, the oldest at first_ahead_.
  std::array<PieceAhead, kPiecesAhead> pieces_ahead_;
  std::size_t first_ahead_ = 0;
  std::size_t count_ahead_ = 0;
  // Compared bytes of ahead_ not yet handed over ([leftover_begin_, leftover_end_)).
  std::size_t leftover_begin_ = 0;
  std::size_t leftover_end_ = 0;
  std::uint64_t log_read_ = 0;  // the log's bytes read or being read
  std::uint64_t matched_ = 0;
  fatal::ErrorCode failure_ = 0;
  bool at_end_ = false;
  bool passed_ = false;
};

}  // namespace lopshear::backup
