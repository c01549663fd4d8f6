// The backup's pieces taken from the source ahead of the trim's loop and
// trimmed on helper threads (TrimPiece) while the loop works on the piece
// before; the loop then takes each piece's plain lines at once. The loop
// reads, writes and reports what it would without: a piece that no helper
// has begun when the loop comes to it is handed over untrimmed, and the
// loop reads it line by line as before.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "trim/byte_source.h"
#include "trim/piece_trim.h"

namespace lopshear::trim {

class TrimAhead : public ByteSource {
 public:
  // What the loop does with a piece that no helper has begun when it comes
  // to it: takes it back untrimmed (a run), or waits for a helper (tests,
  // so that every piece whose lines begin where the loop is gets trimmed
  // ahead).
  enum class WhenBehind { kTakeBack, kWait };

  // source: read on the caller's thread only. helpers: where the threads
  // come from; none are started for a source that ends within one piece.
  TrimAhead(ByteSource& source, std::string_view cutoff_text, platform::Process& helpers,
            WhenBehind when_behind = WhenBehind::kTakeBack);
  // Waits for the helpers to finish the piece each is on.
  ~TrimAhead();
  TrimAhead(const TrimAhead&) = delete;
  TrimAhead& operator=(const TrimAhead&) = delete;

  // The source's next piece. Requests smaller than a piece (the text file's
  // first block) go to the source as they are.
  std::size_t ReadNext(platform::ByteBuffer& buffer, std::size_t count) override;

  // How many pieces were handed out trimmed.
  std::size_t trimmed_pieces() const { return trimmed_pieces_; }

  // The piece handed out last, trimmed, when its lines begin at position in
  // it, or it begins with a plain line and position is 0; once only. Null
  // otherwise.
  const TrimmedPiece* TakeTrimmed(std::size_t position) {
    if (!current_trimmed_) return nullptr;
    const TrimmedPiece& piece = current_->trimmed;
    if (position != piece.start && (position != 0 || !piece.first_line_plain)) return nullptr;
    current_trimmed_ = false;
    return &piece;
  }
  bool HoldsTrimmedPiece() const { return current_trimmed_; }

 private:
  enum class State { kFree, kQueued, kTrimming, kDone };
  struct Slot {
    platform::ByteBuffer bytes;
    std::size_t valid = 0;
    TrimmedPiece trimmed;
    bool trimmed_ok = false;
    std::atomic<State> state{State::kFree};
  };

  // Takes pieces from the source into the free slots, each queued for a
  // helper.
  void Refill();
  // The next piece in order, trimmed, or taken back from the queue
  // untrimmed when no helper has begun it.
  Slot* TakeNext();
  // The slot's piece into the caller's buffer: its storage changes hands,
  // the trimmed lines stay for TakeTrimmed. A smaller request than the
  // piece gets the piece's start, untrimmed, and the rest stays first.
  std::size_t HandOut(Slot* slot, platform::ByteBuffer& buffer, std::size_t count);
  void WaitUntilDone(const Slot& slot);
  // The helpers' next piece, null when they are to stop. A helper with no
  // piece to trim spins a while for one before it sleeps.
  Slot* NextQueued(std::unique_lock<std::mutex>& lock);
  // The slots and the helpers; false when no helper could be started.
  bool StartHelpers();
  void Help();

  ByteSource& source_;
  const std::string cutoff_text_;
  platform::Process& helper_source_;
  const WhenBehind when_behind_;
  std::size_t trimmed_pieces_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Slot*> free_;
  std::deque<Slot*> pulled_;  // in the source's order
  Slot* current_ = nullptr;   // handed out last
  bool current_trimmed_ = false;
  bool source_ended_ = false;
  // Pieces go through the slots once the helpers run: from the second
  // whole piece on.
  bool in_slots_ = false;

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Slot*> queued_;
  std::atomic<std::size_t> queued_count_{0};  // queued_.size(), for the helpers' spin
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> helpers_;
};

}  // namespace lopshear::trim
