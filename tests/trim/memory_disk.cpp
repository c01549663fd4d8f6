/*
 * Serves DOS file calls from maps keyed by a normalised path. A test first puts in directories,
 * files and devices; opening or creating then turns a path into a handle, and reads and writes go
 * from the handle to its key and on to the stored bytes. Handles on one path therefore share
 * content, while each file handle keeps its own position.
 */
#include "tests/trim/memory_disk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace lopshear::sim {

namespace dos_error = platform::dos_error;

MemoryDisk::MemoryDisk() { directories_.insert("C:\\"); }

std::string MemoryDisk::Key(const std::string& path) {
  std::string key;
  // Only a to z are raised, so c:/pcb/caller becomes C:\PCB\CALLER. A closing backslash stays, so
  // a directory other than the root must be added without one to be found as a parent.
  for (char c : path) key.push_back(c == '/' ? '\\' : (c >= 'a' && c <= 'z') ? c - 32 : c);
  return key;
}

bool MemoryDisk::ParentExists(const std::string& key) const {
  const std::size_t last = key.rfind('\\');
  if (last == std::string::npos) return false;
  std::string parent = key.substr(0, last);
  // C:\CALLER leaves C: after the cut, which needs its backslash back to match the root entry;
  // C:\PCB\CALLER leaves C:\PCB and matches as it is.
  if (parent.size() == 2) parent += '\\';
  return directories_.count(parent) != 0;
}

void MemoryDisk::AddDirectory(const std::string& path) { directories_.insert(Key(path)); }

void MemoryDisk::AddFile(const std::string& path, std::string content, std::uint8_t attributes) {
  files_[Key(path)] = File{std::move(content), attributes};
}

MemoryDisk::Device& MemoryDisk::AddDevice(const std::string& path, std::uint16_t info) {
  // A device already at this path keeps its input and output; only its info changes.
  Device& device = devices_[Key(path)];
  device.info = info;
  return device;
}

bool MemoryDisk::Exists(const std::string& path) const { return files_.count(Key(path)) != 0; }

std::string MemoryDisk::Content(const std::string& path) const {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) throw std::runtime_error("no file " + path);
  return found->second.content;
}

MemoryDisk::Device& MemoryDisk::DeviceAt(const std::string& path) { return devices_.at(Key(path)); }

int MemoryDisk::Fail(int error) {
  // Successful calls leave this alone, so ExtendedError keeps giving the last failure.
  last_error_ = error;
  return error;
}

platform::Handle MemoryDisk::NewHandle(const std::string& key, bool device) {
  // Numbers only go up, so a closed handle is not given out again.
  const platform::Handle handle = next_handle_++;
  handles_[handle] = OpenFile{key, device, 0};
  return handle;
}

int MemoryDisk::Open(const std::string& path, platform::OpenAccess access,
                     platform::Handle& handle) {
  const std::string key = Key(path);
  // Devices are looked up before files, and the access asked for does not matter to them.
  if (devices_.count(key)) {
    handle = NewHandle(key, true);
    return dos_error::kNone;
  }
  const auto found = files_.find(key);
  if (found == files_.end())
    return Fail(ParentExists(key) ? dos_error::kFileNotFound : dos_error::kPathNotFound);
  if (access != platform::OpenAccess::kReadOnly &&
      (found->second.attributes & platform::attribute::kReadOnly))
    return Fail(dos_error::kAccessDenied);
  handle = NewHandle(key, false);
  return dos_error::kNone;
}

int MemoryDisk::Create(const std::string& path, std::uint8_t attributes,
                       platform::Handle& handle) {
  const std::string key = Key(path);
  if (!ParentExists(key)) return Fail(dos_error::kPathNotFound);
  const auto found = files_.find(key);
  if (found != files_.end() && (found->second.attributes & platform::attribute::kReadOnly))
    return Fail(dos_error::kAccessDenied);
  // An existing file loses its content and takes the new attributes. Write does not look at them,
  // so a file created read-only can still be filled through this handle.
  files_[key] = File{"", attributes};
  handle = NewHandle(key, false);
  return dos_error::kNone;
}

int MemoryDisk::Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) {
  done = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  read_requests_.push_back(count);
  OpenFile& file = open->second;
  const std::string& content =
      file.device ? devices_.at(file.key).input : files_.at(file.key).content;
  // The device itself holds its position, so reopening it continues the input; a file starts at 0
  // with each handle.
  std::size_t& position = file.device ? devices_.at(file.key).input_position : file.position;
  // The inner min keeps the subtraction from wrapping when another handle has cut the file below
  // position. With 600 bytes, position 512 and count 512, done is 88; at the end it is 0, without
  // an error.
  done = std::min(count, content.size() - std::min(position, content.size()));
  std::memcpy(buffer, content.data() + position, done);
  position += done;
  return dos_error::kNone;
}

int MemoryDisk::Write(platform::Handle handle, const void* buffer, std::size_t count,
                      std::size_t& done) {
  done = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  write_sizes_.push_back(count);
  OpenFile& file = open->second;
  const char* bytes = static_cast<const char*>(buffer);
  if (file.device) {
    Device& device = devices_.at(file.key);
    // A short write still returns kNone and shows only in done: 511 for a count of 512.
    done = device.takes_one_byte_less && count > 0 ? count - 1 : count;
    device.output.append(bytes, done);
    return dos_error::kNone;
  }
  std::string& content = files_.at(file.key).content;
  // Writing zero bytes cuts the file at the position; a shorter file keeps its size.
  if (count == 0) {
    content.resize(std::min(content.size(), file.position));
    return dos_error::kNone;
  }
  // Growing comes first so that replace has count bytes to overwrite: position 3 and count 4 take
  // a 5-byte file to 7.
  if (content.size() < file.position + count) content.resize(file.position + count);
  content.replace(file.position, count, bytes, count);
  file.position += count;
  done = count;
  return dos_error::kNone;
}

int MemoryDisk::Close(platform::Handle handle) {
  if (handles_.erase(handle) == 0) return Fail(dos_error::kInvalidHandle);
  return dos_error::kNone;
}

int MemoryDisk::Commit(platform::Handle handle) {
  if (handles_.count(handle) == 0) return Fail(dos_error::kInvalidHandle);
  ++commits_;
  return dos_error::kNone;
}

int MemoryDisk::Delete(const std::string& path) {
  if (files_.erase(Key(path)) == 0) return Fail(dos_error::kFileNotFound);
  return dos_error::kNone;
}

int MemoryDisk::FindFirst(const std::string&, std::uint8_t, platform::FindResult&) {
  return Fail(dos_error::kNoMoreFiles);
}

int MemoryDisk::FindNext(platform::FindResult&) { return Fail(dos_error::kNoMoreFiles); }

int MemoryDisk::CurrentDirectory(int drive, std::string& directory) {
  // Here 0 is the current drive and 3 is C, while CurrentDrive counts from 0 and gives 2 for C.
  if (drive != 0 && drive != 3) return Fail(dos_error::kInvalidDrive);
  directory.clear();
  return dos_error::kNone;
}

int MemoryDisk::GetDeviceInfo(platform::Handle handle, std::uint16_t& info) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  info = open->second.device ? devices_.at(open->second.key).info : 2;  // drive C
  return dos_error::kNone;
}

int MemoryDisk::SetDeviceInfo(platform::Handle handle, std::uint16_t info) {
  const auto open = handles_.find(handle);
  if (open == handles_.end() || !open->second.device) return Fail(dos_error::kInvalidFunction);
  // Kept apart from info, so GetDeviceInfo still reports what the test set up.
  devices_.at(open->second.key).info_set = info;
  return dos_error::kNone;
}

}  // namespace lopshear::sim
