/*
 * Simulates DOS drives in memory, with folders, files and character devices kept in tables. A path
 * from the program goes through Resolve, which yields a full key in capitals such as
 * C:\LOGS\CALLER, and the tables are looked up by that key. An open handle names its file by key,
 * so handles share the content while each has its own position. A new log lives under a hidden key
 * until ReplaceWith moves it to the log's name. Tests fill the tables through the Add methods,
 * which take paths as they stand and skip Resolve.
 */
#include "tests/sim/memory_files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/dos_names.h"

namespace lopshear::sim {

namespace {

namespace dos_error = platform::dos_error;

// Changes a to z alone; other characters, accented letters included, stay as they are.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A name or pattern as the eleven characters of a directory entry; * fills
// the rest of its field with ?.
std::string EntryForm(const std::string& name) {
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
  // A search for the root itself, C:\, has an empty last component and finds nothing.
  if (pattern.empty()) return false;
  const std::string want = EntryForm(pattern);
  const std::string have = EntryForm(name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

// Without a separator rfind gives npos, and npos + 1 wraps to 0, so the whole key is returned.
std::string LastComponent(const std::string& key) { return key.substr(key.rfind('\\') + 1); }

// The name a device is reached by: a path's last component without its extension.
std::string DeviceName(const std::string& key) {
  const std::string last = LastComponent(key);
  return last.substr(0, last.find('.'));
}

// The parts of a path between its separators (\ or /), empty ones kept.
std::vector<std::string> Parts(const std::string& path) {
  // Starting with one empty part, \A\B gives an empty part, A and B, and an empty path gives one
  // empty part.
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (c == '\\' || c == '/') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

std::vector<std::string> CurrentDirectoryParts(const std::string& directory) {
  // Parts would give one empty part for the root, and CALLER would then get a key with two
  // separators after the drive.
  if (directory.empty()) return {};
  return Parts(directory);
}

// Applies the given parts to the folder parts: . stays, .. goes up (false at
// the root), a name is taken as DOS stores it. The last part may be a name
// that no file can have (it then reaches nothing); a folder cannot.
bool ApplyParts(const std::vector<std::string>& given, std::vector<std::string>& folders) {
  // folders comes in as the starting folder and leaves as the full path: LOGS with ..\DATA\CALLER
  // becomes DATA, CALLER. Whether these folders exist is not asked here.
  for (std::size_t i = 0; i < given.size(); ++i) {
    const bool last = i + 1 == given.size();
    if (given[i] == ".") continue;
    if (given[i] == "..") {
      if (folders.empty()) return false;
      folders.pop_back();
      continue;
    }
    const std::optional<std::string> name = platform::CanonicalComponent(given[i]);
    if (!name && !last) return false;
    folders.push_back(name ? *name : platform::DosUpper(given[i]));
  }
  return true;
}

}  // namespace

MemoryFiles::MemoryFiles() {
  // Drive C and NUL are there from the start, so a test needs AddDrive only for other drives or
  // for a current directory other than the one set here.
  AddDrive('C');
  AddDevice("NUL", platform::device_info::kCharacterDevice | platform::device_info::kNullDevice);
}

std::unique_ptr<MemoryFiles> MemoryFiles::AnotherRun() const {
  // Copies the base part only: an object of a derived class such as AimedFaultFiles gives a plain
  // MemoryFiles without the aimed faults. Open handles belong to one run and are dropped from the
  // copy.
  auto other = std::make_unique<MemoryFiles>(*this);
  other->handles_.clear();
  // Folder claims are told apart by this number; with the same one, both runs could claim the same
  // folder.
  other->run_ = run_ + 1;
  return other;
}

int MemoryFiles::Resolve(const std::string& path, std::string& key) const {
  char drive = current_drive_;
  std::string rest = path;
  // C:CALLER, with no separator after the colon, is relative to the current directory of C,
  // whichever drive is current.
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = Upper(rest[0]);
    rest.erase(0, 2);
  }
  const auto found = drives_.find(drive);
  if (found == drives_.end()) return dos_error::kPathNotFound;
  std::vector<std::string> given = Parts(rest);
  std::vector<std::string> folders;
  // \CALLER splits into an empty part and CALLER and so starts at the root, while CALLER starts in
  // the drive's current directory. The size test keeps an empty path, also one empty part, from
  // counting as a path from the root.
  if (given.size() > 1 && given.front().empty()) {
    given.erase(given.begin());
  } else {
    folders = CurrentDirectoryParts(found->second);
  }
  if (!ApplyParts(given, folders)) return dos_error::kPathNotFound;
  key = std::string(1, drive) + ":\\";
  // The drive's root already ends in a separator, so the first folder gets none: LOGS and CALLER
  // give C:\LOGS\CALLER, and no parts at all give C:\.
  for (std::size_t i = 0; i < folders.size(); ++i) key += (i == 0 ? "" : "\\") + folders[i];
  return dos_error::kNone;
}

MemoryFiles::Device* MemoryFiles::DeviceOf(const std::string& key) {
  // Folder and extension do not count, as on DOS: C:\LOGS\NUL.TXT is the device NUL.
  const auto found = devices_.find(DeviceName(key));
  return found == devices_.end() ? nullptr : &found->second;
}


// Unlike Resolve, this leaves a missing drive, the current directory and dots as they are, so the
// methods that tests call with a file's path need it in full, such as C:\CALLER.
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
  // Kept without the drive and without a leading separator, as in LOGS\OLD; an empty string is the
  // root.
  drives_[Upper(letter)] = Key(current_directory);
}

void MemoryFiles::SetCurrentDrive(char letter) { current_drive_ = Upper(letter); }

void MemoryFiles::AddDirectory(const std::string& path) {
  std::string key = Key(path);
  // Enters the folders above as well, so C:\A\B adds C:\A too. Roots are not listed;
  // DirectoryExists accepts them when their drive exists.
  while (key.size() > 3) {
    directories_.insert(key);
    key = Parent(key);
  }
}

void MemoryFiles::AddFile(const std::string& path, std::string content, std::uint8_t attributes) {
  const std::string key = Key(path);
  AddDirectory(Parent(key));
  // Adding a file again under the same name gives it a new identity, which is how a test puts
  // another file in the old one's place. Append changes the bytes and keeps the identity.
  files_[key] = File{std::move(content), attributes, next_identity_++};
}

MemoryFiles::Device& MemoryFiles::AddDevice(const std::string& path, std::uint16_t info) {
  Device& device = devices_[DeviceName(Key(path))];
  device.info = info;
  return device;
}

void MemoryFiles::Append(const std::string& path, const std::string& bytes) {
  // at throws for a missing file, so a wrong path in a test does not quietly create one.
  files_.at(Key(path)).content += bytes;
}

bool MemoryFiles::Exists(const std::string& path) const { return files_.count(Key(path)) != 0; }

std::string MemoryFiles::Content(const std::string& path) const {
  const auto found = files_.find(Key(path));
  if (found == files_.end()) throw std::runtime_error("no file " + path);
  return found->second.content;
}

MemoryFiles::Device& MemoryFiles::DeviceAt(const std::string& path) {
  return devices_.at(DeviceName(Key(path)));
}

std::size_t MemoryFiles::commits() const {
  std::size_t count = 0;
  for (const std::string& event : events_) count += event.rfind("commit ", 0) == 0 ? 1 : 0;
  return count;
}

bool MemoryFiles::DriveExists(const std::string& key) const {
  // A hidden key that starts with | fails at the second character, so it lies on no drive.
  return key.size() >= 3 && key[1] == ':' && drives_.count(key[0]) != 0;
}

bool MemoryFiles::DirectoryExists(const std::string& key) const {
  if (!DriveExists(key)) return false;
  return key.size() == 3 || directories_.count(key) != 0;
}

int MemoryFiles::Fail(int error) {
  // Clears the cause along with recording the error, so a method with a cause to give has to set
  // it after calling Fail. Calls that succeed leave the last error standing.
  last_error_ = error;
  last_cause_ = {};
  return error;
}

platform::Handle MemoryFiles::NewHandle(const std::string& key, bool device,
                                        platform::OpenAccess access) {
  // Numbers only rise, so a closed handle stays invalid and is not taken for a newer one.
  const platform::Handle handle = next_handle_++;
  OpenFile file{key, device, 0, access != platform::OpenAccess::kWriteOnly,
                access != platform::OpenAccess::kReadOnly};
  // The identity is noted now for ReplaceWith to compare later, so a file must be in files_ before
  // its handle is made. Device names are not keys of files_ and get no identity here.
  if (const auto found = files_.find(key); found != files_.end()) file.identity = found->second.identity;
  handles_[handle] = file;
  return handle;
}

int MemoryFiles::Open(const std::string& path, platform::OpenAccess access,
                      platform::Handle& handle) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  // Tested before folders and files, so a device name hides a file of the same name. The folder in
  // the path must exist all the same.
  if (DeviceOf(key) != nullptr) {
    handle = NewHandle(DeviceName(key), true, access);
    return dos_error::kNone;
  }
  if (directories_.count(key) != 0) return Fail(dos_error::kAccessDenied);
  const auto found = files_.find(key);
  if (found == files_.end()) return Fail(dos_error::kFileNotFound);
  if (access != platform::OpenAccess::kReadOnly &&
      (found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  handle = NewHandle(key, false, access);
  return dos_error::kNone;
}

int MemoryFiles::Create(const std::string& path, std::uint8_t attributes,
                        platform::Handle& handle) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  if (DeviceOf(key) != nullptr) {
    handle = NewHandle(DeviceName(key), true, platform::OpenAccess::kReadWrite);
    return dos_error::kNone;
  }
  if (directories_.count(key) != 0) return Fail(dos_error::kAccessDenied);
  const auto found = files_.find(key);
  if (found != files_.end() && (found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  // A new name alone needs the right to write in the folder; a file already there can still be
  // emptied.
  if (found == files_.end() && unwritable_folders_.count(Parent(key)) != 0)
    return Fail(dos_error::kAccessDenied);
  // Emptying a file keeps its identity, so ReplaceWith still takes a handle opened earlier as a
  // handle to this file.
  const std::uint64_t identity = found != files_.end() ? found->second.identity : next_identity_++;
  files_[key] = File{"", attributes, identity};
  handle = NewHandle(key, false, platform::OpenAccess::kReadWrite);
  return dos_error::kNone;
}

int MemoryFiles::Read(platform::Handle handle, void* buffer, std::size_t count,
                      std::size_t& done) {
  done = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  // Recorded before the access check, so a refused read shows up with the size it asked for.
  read_requests_.push_back(count);
  OpenFile& file = open->second;
  if (!file.can_read) return Fail(dos_error::kAccessDenied);
  const std::string& content =
      file.device ? devices_.at(file.key).input : files_.at(file.key).content;
  // A device has one position for all its handles: input read through one is gone for the others.
  std::size_t& position = file.device ? devices_.at(file.key).input_position : file.position;
  // With 10 bytes and position 8, a read of 4 gives 2 and the next gives 0, without an error. The
  // inner min is needed because another handle may have cut the file below this position, and the
  // unsigned difference would wrap.
  done = std::min(count, content.size() - std::min(position, content.size()));
  if (done > 0) std::memcpy(buffer, content.data() + position, done);
  position += done;
  return dos_error::kNone;
}

int MemoryFiles::Write(platform::Handle handle, const void* buffer, std::size_t count,
                       std::size_t& done) {
  done = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  write_sizes_.push_back(count);
  OpenFile& file = open->second;
  if (!file.can_write) return Fail(dos_error::kAccessDenied);
  const char* bytes = static_cast<const char*>(buffer);
  if (file.device) {
    Device& device = devices_.at(file.key);
    // With takes_one_byte_less set, a write of 10 bytes reports 9 and no error, and a write of
    // none still reports 0.
    done = device.takes_one_byte_less && count > 0 ? count - 1 : count;
    device.output.append(bytes, done);
    return dos_error::kNone;
  }
  WriteToFile(file, bytes, count, done);
  return dos_error::kNone;
}

// A write of zero bytes cuts the file at the position.
void MemoryFiles::WriteToFile(OpenFile& file, const char* bytes, std::size_t count,
                              std::size_t& done) {
  std::string& content = files_.at(file.key).content;
  // Set once ReplaceWith has put the new log in place. Moving to the end before each write keeps
  // bytes added through other handles from being overwritten.
  if (file.appending) file.position = content.size();
  if (count == 0) {
    // The min keeps a file already shorter than the position from growing. The position itself
    // does not move.
    content.resize(std::min(content.size(), file.position));
    return;
  }
  // Grown first so that replace finds the whole range: 4 bytes at position 8 of 10 make 12, and
  // bytes 8 to 11 are overwritten. A position past the end leaves zero bytes in the gap.
  if (content.size() < file.position + count) content.resize(file.position + count);
  content.replace(file.position, count, bytes, count);
  file.position += count;
  done = count;
}

int MemoryFiles::Close(platform::Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  // A copy, because the erase below destroys the record while its key is still needed.
  const OpenFile file = open->second;
  handles_.erase(open);
  // A new log closed before ReplaceWith vanishes, and the old log stays as it was.
  if (file.beside) files_.erase(file.key);
  if (file.key.rfind("|gone ", 0) == 0) {
    const bool still_open = std::any_of(handles_.begin(), handles_.end(),
                                        [&file](const auto& entry) { return entry.second.key == file.key; });
    // Replaced content lasts until its last handle closes. The closing handle has already left the
    // table, so the search sees only the others.
    if (!still_open) files_.erase(file.key);
  }
  return dos_error::kNone;
}

int MemoryFiles::Commit(platform::Handle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  // Written bytes are in the file at once, so a commit just leaves a mark. Its place in events_
  // tells whether it came before or after a replace or a delete.
  events_.push_back("commit " + open->second.key);
  return dos_error::kNone;
}

// The checks Delete and CreateBeside have in common. Fail has already recorded the error, so
// callers return it as it is. A missing folder is path not found; a missing file in an existing
// folder is file not found.
int MemoryFiles::MayRemove(const std::string& key) {
  if (!DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  if (directories_.count(key) != 0) return Fail(dos_error::kAccessDenied);
  const auto found = files_.find(key);
  if (found == files_.end()) return Fail(dos_error::kFileNotFound);
  if ((found->second.attributes & platform::attribute::kReadOnly) != 0)
    return Fail(dos_error::kAccessDenied);
  return dos_error::kNone;
}

int MemoryFiles::Delete(const std::string& path) {
  std::string key;
  if (Resolve(path, key) != 0) return Fail(dos_error::kPathNotFound);
  if (const int error = MayRemove(key)) return error;
  files_.erase(key);
  events_.push_back("delete " + key);
  return dos_error::kNone;
}

// The new file is kept under a key that no DOS name reaches.
int MemoryFiles::CreateBeside(const std::string& path, platform::Handle& handle) {
  std::string key;
  if (Resolve(path, key) != 0) return Fail(dos_error::kPathNotFound);
  if (const int error = MayRemove(key)) return error;
  if (unwritable_folders_.count(Parent(key)) != 0) return Fail(dos_error::kAccessDenied);
  // The count keeps two new logs for the same path apart. Parent of such a key is no real folder,
  // so FindFirst and NamesIn pass it by.
  const std::string beside = "|beside " + std::to_string(++beside_count_) + "|" + key;
  files_[beside] = File{"", files_.at(key).attributes, next_identity_++};
  handle = NewHandle(beside, false, platform::OpenAccess::kReadWrite);
  // Until ReplaceWith clears this mark, Close throws the file away; ReplaceWith in turn refuses a
  // handle without it.
  handles_.at(handle).beside = true;
  return dos_error::kNone;
}

int MemoryFiles::ReplaceWith(platform::Handle handle, const std::string& path,
                             platform::Handle old_file) {
  const auto open = handles_.find(handle);
  const auto old = handles_.find(old_file);
  if (open == handles_.end() || old == handles_.end() || !open->second.beside)
    return Fail(dos_error::kInvalidHandle);
  std::string key;
  if (Resolve(path, key) != 0) return Fail(dos_error::kPathNotFound);
  const auto at_name = files_.find(key);
  // The identity decides, not the name: if another file has taken the name since old_file was
  // opened, nothing is moved and that file is kept.
  if (at_name == files_.end() || at_name->second.identity != old->second.identity)
    return Fail(dos_error::kFileExists);
  // The old file stays readable through its handle, as a host's does.
  const std::string gone = "|gone " + std::to_string(++beside_count_) + "|" + key;
  // The old file has to leave the name before the new one arrives, or its content would be
  // overwritten. The handle old_file then follows it to the new key.
  files_[gone] = std::move(files_.at(key));
  old->second.key = gone;
  files_[key] = std::move(files_.at(open->second.key));
  files_.erase(open->second.key);
  open->second.key = key;
  // With the mark left on, Close would erase the file under its real name.
  open->second.beside = false;
  open->second.appending = true;
  events_.push_back("replace " + key);
  return dos_error::kNone;
}

int MemoryFiles::LetWaitersIn(platform::Handle handle) {
  // The simulation makes no caller wait, so there is nothing to release and a valid handle is
  // enough.
  if (handles_.count(handle) == 0) return Fail(dos_error::kInvalidHandle);
  return dos_error::kNone;
}

int MemoryFiles::ClaimFolder(const std::string& path) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  // emplace leaves an existing entry alone, so the first claim stands: the same run may claim
  // again, another run gets a lock violation. The claim is on the folder, so two files in it share
  // one.
  const auto [claim, made] = claimed_folders_->emplace(Parent(key), run_);
  if (!made && claim->second != run_) return Fail(dos_error::kLockViolation);
  return dos_error::kNone;
}

// The reply is the returned code; the answer object is left untouched. A question not handled here
// is refused without changing the last error.
int MemoryFiles::Ask(const platform::HostQuery& query, platform::HostAnswer&) {
  switch (query.question) {
    case platform::HostQuestion::kFolderClaim: return LookAtFolderClaim(query.path);
    case platform::HostQuestion::kFolderWrite: return LookAtFolderWrite(query.path);
    case platform::HostQuestion::kOwnerKept: return LookAtOwnerKept(query.path);
    default: return dos_error::kInvalidFunction;
  }
}

int MemoryFiles::LookAtFolderClaim(const std::string& path) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  const auto claim = claimed_folders_->find(Parent(key));
  // The same test as in ClaimFolder but without entering a claim, so that looking does not shut
  // another run out.
  if (claim != claimed_folders_->end() && claim->second != run_) return Fail(dos_error::kLockViolation);
  return dos_error::kNone;
}

void MemoryFiles::MakeFolderUnwritable(const std::string& path) {
  unwritable_folders_.insert(Key(path));
}

int MemoryFiles::LookAtFolderWrite(const std::string& path) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  if (unwritable_folders_.count(Parent(key)) != 0) return Fail(dos_error::kAccessDenied);
  return dos_error::kNone;
}

void MemoryFiles::MakeOwnerLoseAccess(const std::string& path, platform::HostCause cause) {
  // Kept by the file's own path, not by its folder, so other files beside it are unaffected.
  owners_losing_access_[Key(path)] = std::move(cause);
}

int MemoryFiles::LookAtOwnerKept(const std::string& path) {
  std::string key;
  if (Resolve(path, key) != 0 || !DirectoryExists(Parent(key))) return Fail(dos_error::kPathNotFound);
  const auto losing = owners_losing_access_.find(key);
  if (losing == owners_losing_access_.end()) return dos_error::kNone;
  Fail(dos_error::kAccessDenied);
  // Set after Fail, which has just cleared it.
  last_cause_ = losing->second;
  return dos_error::kAccessDenied;
}

std::size_t MemoryFiles::FilesBeside() const {
  std::size_t count = 0;
  // Close and ReplaceWith both remove such keys, so these are new logs neither closed nor put in
  // place.
  for (const auto& [key, file] : files_) count += key.rfind("|beside ", 0) == 0 ? 1 : 0;
  return count;
}

std::vector<std::string> MemoryFiles::NamesIn(const std::string& folder) const {
  const std::string key = Key(folder);
  std::vector<std::string> names;
  for (const auto& [path, file] : files_) {
    // Compares the parent, so what lies in subfolders is left out.
    if (Parent(path) == key) names.push_back(LastComponent(path));
  }
  for (const std::string& path : directories_) {
    if (Parent(path) == key) names.push_back(LastComponent(path));
  }
  return names;
}

int MemoryFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  same = false;
  std::string first_key;
  std::string second_key;
  // A path that cannot be resolved counts as an answer, not the same, rather than as an error.
  if (Resolve(first, first_key) != 0 || Resolve(second, second_key) != 0) return dos_error::kNone;
  // Comparing resolved keys makes C:CALLER and C:\LOGS\..\CALLER the same when the current
  // directory of C is the root. A name that reaches neither a file nor a folder is not even the
  // same as itself.
  same = first_key == second_key && (files_.count(first_key) != 0 || DirectoryExists(first_key));
  return dos_error::kNone;
}

int MemoryFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                           platform::FindResult& area) {
  std::string key;
  if (Resolve(pattern, key) != 0) return Fail(dos_error::kPathNotFound);
  const std::string directory = Parent(key);
  if (!DirectoryExists(directory)) return Fail(dos_error::kPathNotFound);
  const std::string wanted = LastComponent(key);
  const std::uint8_t hidden_bits = platform::attribute::kHidden | platform::attribute::kSystem;
  // The search lives in the caller's area: the names are all gathered now and FindNext takes them
  // from there. Files made later do not turn up, and searches with areas of their own do not
  // disturb each other.
  area = platform::FindResult{};
  area.directory = directory;
  area.search_attributes = search_attributes;
  for (const auto& [path, file] : files_) {
    if (Parent(path) != directory || !Matches(wanted, LastComponent(path))) continue;
    // A hidden or system file is found only when the search asks for each of these attributes it
    // has; read-only plays no part.
    if ((file.attributes & hidden_bits & ~search_attributes) != 0) continue;
    area.pending_names.push_back(LastComponent(path));
  }
  if ((search_attributes & platform::attribute::kDirectory) != 0) {
    for (const std::string& path : directories_) {
      if (Parent(path) == directory && Matches(wanted, LastComponent(path)))
        area.pending_names.push_back(LastComponent(path));
    }
  }
  // A search that finds nothing at all is file not found, not the end of a search.
  const int error = FillNext(area);
  // The second Fail replaces the recorded error as well, so the last error agrees with the one
  // returned.
  return error == dos_error::kNoMoreFiles ? Fail(dos_error::kFileNotFound) : error;
}

int MemoryFiles::FindNext(platform::FindResult& area) { return FillNext(area); }

int MemoryFiles::FillNext(platform::FindResult& area) {
  if (area.pending_names.empty()) return Fail(dos_error::kNoMoreFiles);
  area.name = area.pending_names.front();
  area.pending_names.erase(area.pending_names.begin());
  const std::string path =
      area.directory + (area.directory.size() == 3 ? "" : "\\") + area.name;
  const auto found = files_.find(path);
  if (found != files_.end()) {
    area.attributes = found->second.attributes;
    area.size = found->second.content.size();
  } else {
    // A name with no entry in files_ is reported as a folder of size 0.
    area.attributes = platform::attribute::kDirectory;
    area.size = 0;
  }
  return dos_error::kNone;
}

int MemoryFiles::CurrentDirectory(int drive, std::string& directory) {
  // 0 stands for the current drive and 1 for A, so 3 gives 'A' + 3 - 1 = 'C'.
  const char letter = drive == 0 ? current_drive_ : static_cast<char>('A' + drive - 1);
  const auto found = drives_.find(letter);
  if (drive < 0 || found == drives_.end()) return Fail(dos_error::kInvalidDrive);
  directory = found->second;
  return dos_error::kNone;
}

// A disk file answers with its drive (0 = A), a device with its own word
// and the raw mode last set.
int MemoryFiles::GetDeviceInfo(platform::Handle handle, std::uint16_t& info) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  const OpenFile& file = open->second;
  // A file opened as C:\CALLER answers 'C' - 'A' = 2.
  info = file.device ? devices_.at(file.key).info : static_cast<std::uint16_t>(file.key[0] - 'A');
  return dos_error::kNone;
}

// Only a character device takes a new device word, of which it keeps the
// raw mode.
int MemoryFiles::SetDeviceInfo(platform::Handle handle, std::uint16_t info) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) return Fail(dos_error::kInvalidHandle);
  if (!open->second.device) return Fail(dos_error::kInvalidFunction);
  Device& device = devices_.at(open->second.key);
  // Keeps the whole word as it was asked for, while info below takes over a single bit of it.
  device.info_set = info;
  constexpr std::uint16_t kRaw = platform::device_info::kRawMode;
  // Clears the raw bit and copies it from the new word, leaving the device's other bits alone. The
  // operators work in int, hence the cast back.
  device.info = static_cast<std::uint16_t>((device.info & ~kRaw) | (info & kRaw));
  return dos_error::kNone;
}

}  // namespace lopshear::sim
