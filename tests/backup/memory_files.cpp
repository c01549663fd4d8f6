/*
 * Keeps a small DOS file system in memory: drives with their current directories, a set of
 * directories, and files with content and attributes. Every path is first turned into a key, in
 * capitals and with backslashes, and the maps are searched by that key. Open and Create give out
 * handles that hold a key, a position and the rights to read and write, and Read and Write find
 * the content through them. Failures go through Fail, which returns the DOS error code and keeps
 * it as the last error. Commits and deletions are also noted in events_, in the order they happen.
 */
#include "tests/backup/memory_files.h"

#include <algorithm>
#include <cstring>

namespace lopshear::sim {

namespace {

namespace dos_error = platform::dos_error;

// Changes a to z only; bytes above 127 stay as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name or pattern as the eleven characters of a directory entry; * fills
// the rest of its field with ?.
std::string EntryForm(const std::string& name) {
  // CALLER.BAK becomes "CALLER  BAK", with blanks filling the short base. Characters beyond 8 and
  // 3 are left out, so names that differ only there have the same form.
  std::string form(11, ' ');
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  auto fill = [&form](const std::string& part, std::size_t start, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) form[start + j] = '?';
        return;
      }
      form[start + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(extension, 8, 3);
  return form;
}

bool Matches(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return false;
  const std::string want = EntryForm(pattern);
  const std::string have = EntryForm(name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

std::string LastComponent(const std::string& key) { return key.substr(key.rfind('\\') + 1); }

}  // namespace

MemoryFiles::MemoryFiles() { AddDrive('C'); }

std::string MemoryFiles::Key(const std::string& path) {
  std::string key;
  for (char c : path) key.push_back(c == '/' ? '\\' : Upper(c));
  return key;
}

std::string MemoryFiles::Parent(const std::string& key) {
  const std::size_t last = key.rfind('\\');
  if (last == std::string::npos) return "";
  return key.substr(0, last + 1 == 3 ? 3 : last);
}

void MemoryFiles::AddDrive(char letter, std::string current_directory) {
  // The directory is kept without drive or leading backslash, the form CurrentDirectory hands
  // back. It is not entered in directories_; that takes AddDirectory.
  drives_[Upper(letter)] = Key(current_directory);
}

void MemoryFiles::SetCurrentDrive(char letter) { current_drive_ = Upper(letter); }

void MemoryFiles::AddDirectory(const std::string& path) {
  std::string key = Key(path);
  // Enters the directory and those above it, as C:\PCB\MAIN and then C:\PCB. The root is not
  // stored, since DirectoryExists accepts it for any drive that exists.
  while (key.size() > 3) {
    directories_.insert(key);
    key = Parent(key);
  }
}

void MemoryFiles::AddFile(const std::string& path, std::string content, std::uint8_t attributes) {
  const std::string key = Key(path);
  AddDirectory(Parent(key));
  // Replaces a file already there. The drive is not added, so a file on an unknown drive is stored
  // but cannot be opened.
  files_[key] = File{std::move(content), attributes};
}

bool MemoryFiles::Exists(const std::string& path) const { return files_.count(Key(path)) != 0; }

std::string MemoryFiles::Content(const std::string& path) const {
  auto found = files_.find(Key(path));
  // A missing file and an empty one both give an empty string; Exists tells them apart.
  return found == files_.end() ? std::string() : found->second.content;
}

bool MemoryFiles::DriveExists(const std::string& key) const {
  return key.size() >= 3 && key[1] == ':' && drives_.count(key[0]) != 0;
}

bool MemoryFiles::DirectoryExists(const std::string& key) const {
  if (!DriveExists(key)) return false;
  return key.size() == 3 || directories_.count(key) != 0;
}

int MemoryFiles::Fail(int error) {
  last_error_ = error;
  return error;
}

int MemoryFiles::Open(const std::string& path, platform::OpenAccess access,
                      platform::Handle& handle) {
  const std::string key = Key(path);
  // The order of the checks decides which error is told when several apply: first a missing
  // directory, then a name that is a directory, then a missing file. A path without a backslash
  // has an empty parent and fails here, as it is not completed from the current directory.
  if (!DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  if (directories_.count(key) != 0) return Fail(dos_error::kAccessDenied);
  auto found = files_.find(key);
  if (found == files_.end()) return Fail(dos_error::kFileNotFound);
  const bool write = access != platform::OpenAccess::kReadOnly;
  if (write && (found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  handle = next_handle_++;
  // Each handle has a position of its own, so one file can be open several times and be read
  // independently.
  handles_[handle] = OpenFile{key, 0, access != platform::OpenAccess::kWriteOnly, write};
  return dos_error::kNone;
}

int MemoryFiles::Create(const std::string& path, std::uint8_t attributes,
                        platform::Handle& handle) {
  const std::string key = Key(path);
  if (!DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  if (directories_.count(key) != 0) return Fail(dos_error::kAccessDenied);
  auto found = files_.find(key);
  if (found != files_.end() && (found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  // An existing file loses its content and takes the new attributes. The handle may write even if
  // those include read-only, because writing is checked against the handle and not the file.
  files_[key] = File{"", attributes};
  handle = next_handle_++;
  handles_[handle] = OpenFile{key, 0, true, true};
  return dos_error::kNone;
}

int MemoryFiles::Read(platform::Handle handle, void* buffer, std::size_t count,
                      std::size_t& done) {
  done = 0;
  auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  if (!open->second.can_read) return Fail(dos_error::kAccessDenied);
  const std::string& content = files_[open->second.path].content;
  // At the end of the file done stays 0 and the call still succeeds, which is how a caller learns
  // that nothing is left.
  if (open->second.position < content.size()) {
    done = std::min(count, content.size() - open->second.position);
    std::memcpy(buffer, content.data() + open->second.position, done);
    open->second.position += done;
  }
  return dos_error::kNone;
}

int MemoryFiles::Write(platform::Handle handle, const void* buffer, std::size_t count,
                       std::size_t& done) {
  done = 0;
  auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  if (!open->second.can_write) return Fail(dos_error::kAccessDenied);
  std::string& content = files_[open->second.path].content;
  std::size_t& position = open->second.position;
  // As in DOS, a write of no bytes sets the file's length to the position.
  if (count == 0) {
    content.resize(position);
    return dos_error::kNone;
  }
  // The content is lengthened before the copy, so that memcpy stays within it. Writing 10 bytes at
  // position 5 of an 8-byte file makes it 15 long.
  if (content.size() < position + count) content.resize(position + count);
  std::memcpy(content.data() + position, buffer, count);
  position += count;
  done = count;
  return dos_error::kNone;
}

int MemoryFiles::Close(platform::Handle handle) {
  if (handles_.erase(handle) == 0) return Fail(dos_error::kInvalidHandle);
  return dos_error::kNone;
}

int MemoryFiles::Commit(platform::Handle handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  events_.push_back("commit " + open->second.path);
  return dos_error::kNone;
}

int MemoryFiles::Delete(const std::string& path) {
  const std::string key = Key(path);
  if (!DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  auto found = files_.find(key);
  if (found == files_.end()) return Fail(dos_error::kFileNotFound);
  if ((found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  files_.erase(found);
  events_.push_back("delete " + key);
  return dos_error::kNone;
}

int MemoryFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                           platform::FindResult& area) {
  const std::string key = Key(pattern);
  const std::string directory = Parent(key);
  if (!DirectoryExists(directory)) return Fail(dos_error::kPathNotFound);
  const std::string wanted = LastComponent(key);
  const std::uint8_t hidden_bits = platform::attribute::kHidden | platform::attribute::kSystem;
  area = platform::FindResult{};
  area.directory = directory;
  area.search_attributes = search_attributes;
  // All matching names are collected now, files before directories, and FindNext only hands them
  // out. A file added during the search does not turn up in it.
  for (const auto& [path, file] : files_) {
    if (Parent(path) != directory || !Matches(wanted, LastComponent(path))) continue;
    // Each hidden or system bit of the file must also be asked for: a file with both is passed
    // over when the search names only one. Read-only files are found without asking.
    if ((file.attributes & hidden_bits & ~search_attributes) != 0) continue;
    area.pending_names.push_back(LastComponent(path));
  }
  if ((search_attributes & platform::attribute::kDirectory) != 0) {
    for (const std::string& path : directories_) {
      if (Parent(path) == directory && Matches(wanted, LastComponent(path)))
        area.pending_names.push_back(LastComponent(path));
    }
  }
  return FillNext(area);
}

int MemoryFiles::FindNext(platform::FindResult& area) { return FillNext(area); }

int MemoryFiles::FillNext(platform::FindResult& area) {
  // FindFirst ends here too, so a pattern that matches nothing gives kNoMoreFiles and not
  // kFileNotFound.
  if (area.pending_names.empty()) return Fail(dos_error::kNoMoreFiles);
  area.name = area.pending_names.front();
  area.pending_names.erase(area.pending_names.begin());
  // A root already ends in a backslash, and a second one would make a key that files_ does not
  // hold.
  const std::string path =
      area.directory + (area.directory.size() == 3 ? "" : "\\") + area.name;
  auto found = files_.find(path);
  if (found != files_.end()) {
    area.attributes = found->second.attributes;
    area.size = found->second.content.size();
  } else {
    area.attributes = platform::attribute::kDirectory;
    area.size = 0;
  }
  return dos_error::kNone;
}

int MemoryFiles::CurrentDirectory(int drive, std::string& directory) {
  // 0 means the current drive and the others count from 1 for A, so 3 is C.
  const char letter = drive == 0 ? current_drive_ : static_cast<char>('A' + drive - 1);
  auto found = drives_.find(letter);
  if (drive < 0 || found == drives_.end()) return Fail(dos_error::kInvalidDrive);
  directory = found->second;
  return dos_error::kNone;
}

int MemoryFiles::GetDeviceInfo(platform::Handle handle, std::uint16_t& info) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  // Here the drives count from 0, so C gives 2 where CurrentDirectory takes 3.
  info = static_cast<std::uint16_t>(open->second.path[0] - 'A');
  return dos_error::kNone;
}

}  // namespace lopshear::sim
