#include "backup/byte_check.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "backup/quiet_read_end.h"
#include "fatal/run_end.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// The pieces Finish reads the rest of the backup in, and the smallest
// request that the next piece is read ahead for: the trim's first read of a
// block is not, so the pieces after it lie where they would without.
constexpr std::size_t kPiece = 128 * 1024;

}  // namespace

ByteCheck::ByteCheck(platform::Files& files, platform::Handle backup, platform::Handle log,
                     std::uint64_t length_at_copy, platform::Process* helpers)
    : files_(files), backup_(backup), log_(log), length_at_copy_(length_at_copy) {
  if (helpers != nullptr) compare_.emplace(*helpers);
}

std::size_t ByteCheck::ReadNext(platform::ByteBuffer& buffer, std::size_t count) {
  count = std::min(count, buffer.size());
  if (count == 0) return 0;
  if (leftover_end_ > leftover_begin_) return TakeLeftover(buffer, count);
  if (at_end_) return 0;
  try {
    const std::size_t got = NextPiece(count);
    if (got == 0) return 0;
    if (got > count) {  // read ahead for a larger request than this one
      leftover_begin_ = 0;
      leftover_end_ = got;
      return TakeLeftover(buffer, count);
    }
    // The compared piece changes hands; the buffer that the caller is done
    // with takes the place of a piece read ahead once that is finished.
    if (ahead_.size() < buffer.size()) ahead_.resize(buffer.size());
    ahead_.swap(buffer);
    return got;
  } catch (const fatal::DeviceFailure& failure) {
    Stop(failure.error_code);
    return 0;
  }
}

std::size_t ByteCheck::TakeLeftover(platform::ByteBuffer& buffer, std::size_t count) {
  const std::size_t given = std::min(count, leftover_end_ - leftover_begin_);
  std::memcpy(buffer.data(), ahead_.data() + leftover_begin_, given);
  leftover_begin_ += given;
  return given;
}

std::size_t ByteCheck::NextPiece(std::size_t count) {
  std::size_t got = 0;
  if (count_ahead_ != 0) {
    if (!FinishReadsAhead(got)) return 0;
  } else {
    if (ahead_.size() < count) ahead_.resize(count);
    if (files_.Read(backup_, ahead_.data(), count, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return 0;
    }
  }
  if (got == 0) {
    at_end_ = true;
    return 0;
  }
  if (!ReadLog(got)) return 0;
  // Neither file's bytes before the read positions are read again by the
  // check, so the host may drop the log's cached pages meanwhile (the old
  // log gives them up at its last close otherwise, inside the run).
  files_.ForgetReadBytes(log_);
  // The next pieces of both files are read while this one is compared. A
  // piece shorter than asked for is the backup's end: a disk file gives all
  // that is asked for unless it ends.
  if (count >= kPiece && got == count) ReadAhead(count);
  const std::uint8_t* const log_bytes = log_piece_.data() + log_begin_;
  const bool same = compare_ ? compare_->Equal(log_bytes, ahead_.data(), got)
                             : std::memcmp(log_bytes, ahead_.data(), got) == 0;
  if (!same) {
    Stop(error::kBackupDiffers);
    return 0;
  }
  log_begin_ += got;
  if (log_begin_ == log_end_) log_begin_ = log_end_ = 0;
  matched_ += got;
  return got;
}

// The backup's outcome comes first: where its read was refused or met its
// end, the log's read ahead is not the check's concern.
bool ByteCheck::FinishReadsAhead(std::size_t& got) {
  PieceAhead& piece = TakeOldestAhead();
  const std::size_t backup_count = std::exchange(piece.backup_count, 0);
  const std::size_t log_count = std::exchange(piece.log_count, 0);
  int backup_result = dos_error::kNone;
  try {
    backup_result = files_.FinishRead(backup_, piece.backup.data(), backup_count, got);
  } catch (const fatal::DeviceFailure&) {
    if (log_count != 0) FinishReadQuietly(files_, log_, piece.log.data(), log_count);
    throw;
  }
  if (backup_result != dos_error::kNone || got == 0) {
    if (log_count != 0) FinishReadQuietly(files_, log_, piece.log.data(), log_count);
    if (backup_result != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return false;
    }
    // The end: the files are used on after the check, with no read under way.
    LetReadsAheadGo();
    return true;
  }
  // The piece's bytes change places with the spent buffer.
  ahead_.swap(piece.backup);
  if (log_count == 0) return true;
  std::size_t log_got = 0;
  if (files_.FinishRead(log_, piece.log.data(), log_count, log_got) != dos_error::kNone) {
    Stop(error::kPathFileAccessError);
    return false;
  }
  TakeLogReadAhead(piece, log_got);
  return true;
}

// The log's bytes read ahead join those not yet compared: the buffers change
// places when none are left, as in a run of whole pieces.
void ByteCheck::TakeLogReadAhead(PieceAhead& piece, std::size_t count) {
  if (log_begin_ == log_end_) {
    log_piece_.swap(piece.log);
    log_begin_ = 0;
    log_end_ = count;
    return;
  }
  if (log_piece_.size() < log_end_ + count) log_piece_.resize(log_end_ + count);
  std::memcpy(log_piece_.data() + log_end_, piece.log.data(), count);
  log_end_ += count;
}

void ByteCheck::ReadAhead(std::size_t count) {
  while (count_ahead_ < kPiecesAhead) {
    PieceAhead& piece = pieces_ahead_[(first_ahead_ + count_ahead_) % kPiecesAhead];
    ++count_ahead_;
    if (piece.backup.size() < count) piece.backup.resize(count);
    piece.backup_count = count;
    files_.StartRead(backup_, piece.backup.data(), count);
    // Never past the log's length at the copy: what the log gained since
    // stays unread for the carry, and the backup is that long at least.
    const std::uint64_t left = length_at_copy_ - std::min(length_at_copy_, log_read_);
    piece.log_count = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    if (piece.log_count == 0) continue;
    if (piece.log.size() < piece.log_count) piece.log.resize(piece.log_count);
    log_read_ += piece.log_count;
    files_.StartRead(log_, piece.log.data(), piece.log_count);
  }
}

ByteCheck::PieceAhead& ByteCheck::TakeOldestAhead() {
  PieceAhead& piece = pieces_ahead_[first_ahead_];
  first_ahead_ = (first_ahead_ + 1) % kPiecesAhead;
  --count_ahead_;
  return piece;
}

void ByteCheck::LetReadsAheadGo() {
  while (count_ahead_ > 0) {
    PieceAhead& piece = TakeOldestAhead();
    FinishReadQuietly(files_, backup_, piece.backup.data(), std::exchange(piece.backup_count, 0));
    const std::size_t log_count = std::exchange(piece.log_count, 0);
    if (log_count != 0) FinishReadQuietly(files_, log_, piece.log.data(), log_count);
  }
}

bool ByteCheck::LogReadAhead() const {
  for (std::size_t i = 0; i < count_ahead_; ++i) {
    if (pieces_ahead_[(first_ahead_ + i) % kPiecesAhead].log_count != 0) return true;
  }
  return false;
}

// A log that ends before the backup does is not the backup's beginning.
bool ByteCheck::ReadLog(std::size_t count) {
  if (log_end_ - log_begin_ >= count) return true;
  // A read ahead of the log within its length at the copy that came back
  // short met the log's end: the log is shorter than it was.
  if (LogReadAhead()) {
    Stop(error::kBackupDiffers);
    return false;
  }
  if (log_piece_.size() < log_begin_ + count) log_piece_.resize(log_begin_ + count);
  while (log_end_ - log_begin_ < count) {
    std::size_t got = 0;
    const std::size_t wanted = count - (log_end_ - log_begin_);
    if (files_.Read(log_, log_piece_.data() + log_end_, wanted, got) != dos_error::kNone) {
      Stop(error::kPathFileAccessError);
      return false;
    }
    if (got == 0) {
      Stop(error::kBackupDiffers);
      return false;
    }
    log_end_ += got;
    log_read_ += got;
  }
  return true;
}

// Reads still under way after a verdict end with the files' close.
void ByteCheck::Stop(fatal::ErrorCode failure) {
  failure_ = failure;
  at_end_ = true;
}

void ByteCheck::Finish(fatal::Termination& termination) {
  platform::ByteBuffer piece(kPiece);
  while (ReadNext(piece, piece.size()) > 0) {
  }
  if (failure_ != 0) termination.FatalError(failure_);
  // A backup that is shorter than the log was when the copy began is a
  // copy that stopped short, whatever the log holds now.
  if (matched_ < length_at_copy_) termination.FatalError(error::kBackupDiffers);
  passed_ = true;
}

}  // namespace lopshear::backup
