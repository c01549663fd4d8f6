// One open text file: its handle, what kind of file it is, and the buffer
// that its bytes pass through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_buffer.h"
#include "platform/dos.h"
#include "trim/byte_source.h"
#include "trim/piece_lines.h"
#include "trim/text_bytes.h"

namespace lopshear::trim {

// A disk file moves through a buffer of this size, a character device
// through a single byte.
constexpr std::size_t kBlockSize = 512;
// The trim reads a disk file in pieces of this size (see ReadLineView), each
// one read of the backup and one of the log for the byte check: large enough
// that a host's read-ahead of 64 KiB is not copied along the way and that
// what each read costs is small beside the bytes it moves.
constexpr std::size_t kPieceSize = 1024 * 1024;

enum class FileMode { kInput, kOutput };

struct TextFile {
  int number = 0;
  FileMode mode = FileMode::kInput;
  platform::Handle handle = 0;
  bool handle_open = true;
  bool owns_handle = true;  // a handle given to OpenOutput stays its giver's
  std::string full_name;
  bool device = false;
  bool console_output = false;
  bool data_may_follow = true;  // input
  // Input whose bytes another part of the program reads: no handle then.
  ByteSource* source = nullptr;
  bool emptying_due = false;    // output to a disk file
  // The bytes one read or write moves at most.
  std::size_t capacity = kBlockSize;
  platform::ByteBuffer buffer = platform::ByteBuffer(kBlockSize);

  // Input: the bytes in the buffer and the next one to deliver.
  std::size_t valid = 0;
  std::size_t position = 0;
  // Input, exact rules: the first NUL or end mark from the position on (or
  // valid when there is none), while nul_or_end_mark_known.
  std::size_t next_nul_or_end_mark = 0;
  bool nul_or_end_mark_known = false;
  // Input in pieces: the lines of the piece that lie whole in it.
  std::optional<PieceLines> piece_lines;

  // Output: the bytes in the buffer not yet written.
  std::size_t unwritten = 0;
};

}  // namespace lopshear::trim
