// Numbered, buffered, sequential text files, opened for input or for output,
// read and written line by line. Every failure ends the run through
// FatalError; nothing here returns a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fatal/termination.h"
#include "platform/machine.h"
#include "trim/file_table.h"
#include "trim/text_file.h"

namespace lopshear::trim {

// The longest line that can be delivered, one less than the longest text.
constexpr std::size_t kLongestLine = 32766;

class TextFiles {
 public:
  TextFiles(platform::Machine& machine, fatal::Termination& termination);
  ~TextFiles();
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;

  // At start-up: CloseAll becomes a closing action of the run.
  void RegisterClosingAction();

  void OpenInput(std::string_view name, int file_number);
  // The same, but the file's bytes come from the source, not from a handle
  // of the file's own: the name is only the file's name in the table.
  void OpenInput(std::string_view name, int file_number, ByteSource& source);
  // The file is emptied before its first block is written, or at closing.
  // With a handle given, the file open on it is written instead of the name
  // being opened (the new log beside the old one, which no name reaches
  // yet). That handle stays its giver's: closing the file writes its last
  // block and commits it, but never closes the handle.
  void OpenOutput(std::string_view name, int file_number,
                  std::optional<platform::Handle> opened = std::nullopt);

  // The trim calls AtEnd, ReadLineView and WriteLine for every line: what
  // they do for most lines is written here so that it needs no call.
  bool AtEnd(int file_number) {
    const TextFile* file = FileIn(file_number, FileMode::kInput);
    if (file != nullptr && HasBufferedByte(*file)) return false;  // no system call
    return AtEndAfterRead(file_number);
  }
  // The next line by the exact reading rules, a disk file read block by
  // block.
  std::string ReadLine(int file_number);
  // The same, into a text whose storage is reused from line to line.
  void ReadLineInto(int file_number, std::string& line);
  // The same line, seen where it lies: in the file's buffer when it lies
  // there whole (valid until the next call on the file), else collected in
  // storage by the exact rules. From its first call on, a disk file is read
  // in pieces of kPieceSize, and the lines of each piece are found in one
  // scan of it; a line that holds a NUL, the end mark or a line feed not
  // right after a carriage return, or that runs past the piece's end, is
  // read by the exact rules. The lines, the errors and where they come are
  // those of ReadLine.
  std::string_view ReadLineView(int file_number, std::string& storage) {
    TextFile* file = FileIn(file_number, FileMode::kInput);
    std::string_view line;
    if (file != nullptr && TakeLineOfPiece(*file, line)) return line;
    return ReadLineViewExactly(file_number, storage);
  }
  void WriteLine(int file_number, std::string_view text) {
    TextFile* file = FileIn(file_number, FileMode::kOutput);
    if (file != nullptr && PutWholeLine(*file, text)) return;
    WriteLineInParts(file_number, text);
  }
  // Writes what is still buffered (output), closes the handle and frees the
  // file number.
  void CloseFile(int file_number);
  // Closes every open file, in the order of their numbers.
  void CloseAll();
  // Frees the file number without writing what is still buffered: the file
  // is given up (a handle of its own is closed, a given one stays its
  // giver's). Nothing happens when the number is not open.
  void GiveUp(int file_number);

  bool IsOpen(int file_number) const;
  // Whether an open file has this full name (as FullFileName makes it).
  bool HoldsOpen(std::string_view full_name) const;

 private:
  void Open(std::string_view name, int file_number, FileMode mode,
            std::optional<platform::Handle> opened = std::nullopt, ByteSource* source = nullptr);
  void TakeHandle(TextFile& file, std::optional<platform::Handle> opened);
  platform::Handle OpenForInput(const std::string& full_name);
  platform::Handle OpenForOutput(const std::string& full_name);

  TextFile& FileFor(int file_number, FileMode mode, fatal::ErrorCode wrong_mode_error);
  // The file of that number when it is open in that mode, else null (the
  // callers' further steps then report what is wrong).
  TextFile* FileIn(int file_number, FileMode mode) {
    if (!table_.IsOpen(file_number)) return nullptr;
    TextFile& file = table_.At(file_number);
    return file.mode == mode ? &file : nullptr;
  }

  // Reading (text_files_read.cpp).
  bool AtEndAfterRead(int file_number);
  std::string_view ReadLineViewExactly(int file_number, std::string& storage);
  // The next line of a piece where it lies, when the plain rule reads it.
  // No line end lies at or after the end mark or the buffer's end, so a file
  // at its end has none.
  static bool TakeLineOfPiece(TextFile& file, std::string_view& line) {
    return file.piece_lines && TakePlainLine(*file.piece_lines, file.buffer.data(), file.position,
                                             file.valid, kLongestLine, line);
  }
  void ReadInPieces(TextFile& file);
  void ReadExactly(TextFile& file, std::string& line);
  // Whether the buffer holds a byte to deliver (one that is not the end mark).
  static bool HasBufferedByte(const TextFile& file) {
    return file.data_may_follow && file.position < file.valid &&
           (file.device || file.buffer[file.position] != kEndMark);
  }
  bool ReadByte(TextFile& file, std::uint8_t& byte);
  bool FillBuffer(TextFile& file);
  void CollectLine(TextFile& file, std::string& line);
  std::size_t NextSpecialByte(TextFile& file);
  void AppendToLine(std::string& line, const std::uint8_t* bytes, std::size_t count);
  // Writing (text_files_write.cpp).
  void WriteLineInParts(int file_number, std::string_view text);
  void PutBytes(TextFile& file, const std::uint8_t* bytes, std::size_t count);
  // A line that fits the rest of a disk file's buffer goes in whole, with
  // its line end.
  static bool PutWholeLine(TextFile& file, std::string_view text) {
    if (file.device || file.unwritten + text.size() + 2 > file.capacity) return false;
    std::uint8_t* place = file.buffer.data() + file.unwritten;
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = kCarriageReturn;
    place[text.size() + 1] = kLineFeed;
    file.unwritten += text.size() + 2;
    return true;
  }
  void WriteBlock(TextFile& file);
  // One write of count bytes to the file's handle.
  void WriteOut(TextFile& file, const std::uint8_t* bytes, std::size_t count);
  void EmptyIfDue(TextFile& file);
  void CloseOpenFile(TextFile& file);

  // The error for a read, write or close that the system refused.
  fatal::ErrorCode RefusalError(const TextFile& file, int dos_result = 0);
  fatal::ErrorCode AccessDeniedError();
  // Closes the file's handle, drops it from the file table, and ends the
  // run with the code.
  [[noreturn]] void Drop(TextFile& file, fatal::ErrorCode code);
  void CloseHandleQuietly(platform::Handle handle);
  [[noreturn]] void Fail(fatal::ErrorCode code);

  platform::Machine& machine_;
  platform::Files& files_;
  fatal::Termination& termination_;
  FileTable table_;
};

}  // namespace lopshear::trim
