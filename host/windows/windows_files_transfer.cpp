// Reading, writing, closing and committing through the handles of
// WindowsFiles: a disk file at the DOS handle's own position.
#include <cstdint>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::IsStandardHandle;
using platform::Transfer;

namespace {

// One read or write of at most a chunk; at the offset when one is given.
bool TransferOnce(HANDLE handle, bool writing, unsigned char* bytes, std::size_t count,
                  const std::uint64_t* offset, DWORD& moved) {
  constexpr std::size_t kChunk = 0x10000000;
  const DWORD asked = static_cast<DWORD>(count > kChunk ? kChunk : count);
  OVERLAPPED at{};
  if (offset != nullptr) {
    at.Offset = static_cast<DWORD>(*offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(*offset >> 32);
  }
  OVERLAPPED* where = offset != nullptr ? &at : nullptr;
  moved = 0;
  return writing ? WriteFile(handle, bytes, asked, &moved, where) != 0
                 : ReadFile(handle, bytes, asked, &moved, where) != 0;
}

}  // namespace

// Reads or writes through a handle of the table: a disk file at the DOS
// handle's own position.
int WindowsFiles::TransferAt(OpenFile& file, bool writing, void* buffer, std::size_t count, std::size_t& done) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  const bool positioned = !file.character_device;
  while (done < count) {
    const std::uint64_t offset = file.position;
    DWORD moved = 0;
    if (!TransferOnce(file.handle, writing, bytes + done, count - done, positioned ? &offset : nullptr, moved)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return Succeed();
      // A full disk is a short write, as DOS reports it.
      if (writing && IsDiskFull(code)) return Succeed();
      record_.Cause().host_path = Utf8FromWide(file.host_path);
      return FailWindows(code, writing ? Transfer::kWrite : Transfer::kRead, positioned);
    }
    done += moved;
    if (positioned) file.position += moved;
    // A read gives what there is at once; a write goes on until all is out.
    if (!writing || moved == 0) break;
  }
  return Succeed();
}

int WindowsFiles::Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  if (IsStandardHandle(handle)) {
    HANDLE standard = StandardHandle(handle);
    DWORD moved = 0;
    if (!TransferOnce(standard, false, static_cast<unsigned char*>(buffer), count, nullptr, moved)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return Succeed();
      return FailWindows(code, Transfer::kRead, GetFileType(standard) == FILE_TYPE_DISK);
    }
    done = moved;
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->detached) return Succeed();  // nothing more to read
  return TransferAt(*file, false, buffer, count, done);
}

int WindowsFiles::Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  auto* bytes = static_cast<unsigned char*>(const_cast<void*>(buffer));
  if (IsStandardHandle(handle)) {
    HANDLE standard = StandardHandle(handle);
    while (done < count) {
      DWORD moved = 0;
      if (!TransferOnce(standard, true, bytes + done, count - done, nullptr, moved)) {
        const DWORD code = GetLastError();
        if (IsDiskFull(code)) return Succeed();
        return FailWindows(code, Transfer::kWrite, GetFileType(standard) == FILE_TYPE_DISK);
      }
      if (moved == 0) break;
      done += moved;
    }
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr || file->detached) return Fail(dos_error::kInvalidHandle);
  if (count == 0) {
    // A write of nothing cuts a file where its position stands.
    if (file->character_device) return Succeed();
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(file->position);
    if (!SetFilePointerEx(file->handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file->handle)) {
      return FailWindows(GetLastError(), Transfer::kWrite, true);
    }
    return Succeed();
  }
  return TransferAt(*file, true, bytes, count, done);
}

// A file made beside another one and not yet in place is marked for
// deletion: it goes with its handle.
int WindowsFiles::Close(Handle handle) {
  if (IsStandardHandle(handle)) return Succeed();
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  const OpenFile closing = *file;
  table_.Remove(handle);
  if (closing.detached) return Succeed();
  if (!CloseHandle(closing.handle)) {
    record_.Cause().host_path = Utf8FromWide(closing.host_path);
    return FailWindows(GetLastError(), Transfer::kWrite, !closing.character_device);
  }
  return Succeed();
}

// The commit of DOS: the file's data and its directory entry on the disk.
// A handle open for reading cannot be flushed on Windows; what another
// program wrote there is the system's to write, so that commit succeeds.
int WindowsFiles::Commit(Handle handle) {
  if (IsStandardHandle(handle)) return Succeed();
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->character_device || !file->writable || file->detached) return Succeed();
  record_.SetCause(platform::HostCause{Utf8FromWide(file->host_path), {}, {}});
  if (!FlushFileBuffers(file->handle)) return FailWindows(GetLastError(), Transfer::kWrite, true);
  return Succeed();
}

}  // namespace lopshear::windows
