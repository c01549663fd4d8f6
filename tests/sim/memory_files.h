// DOS file services held in memory: drives with current directories,
// directories, files with attributes, character devices, handles, the
// directory search with 8.3 wildcard matching, and a record of the reads,
// writes, commits and deletions made. Paths are resolved as DOS resolves
// them: the current drive and directory for what a path leaves out, . and
// .., names without regard to case and without their padding blanks.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace lopshear::sim {

class MemoryFiles : public platform::Files {
 public:
  // A character device: what reading it delivers, and what was written to it.
  struct Device {
    std::uint16_t info = platform::device_info::kCharacterDevice;
    std::string input;
    std::size_t input_position = 0;
    std::string output;
    bool takes_one_byte_less = false;  // every write falls short by one byte
    std::uint16_t info_set = 0;        // the last SetDeviceInfo
  };

  // Drive C: exists, is current and has its root as current directory;
  // NUL is there, as on every DOS machine.
  MemoryFiles();

  // Another run of the program over these files: it starts with them as
  // they are now, without this run's handles, and shares the folder claims.
  std::unique_ptr<MemoryFiles> AnotherRun() const;

  // Set-up. Paths are DOS full paths ("C:\PCB\CALLER"); case does not matter.
  // Adding a directory or a file adds the directories above it.
  void AddDrive(char letter, std::string current_directory = "");
  void SetCurrentDrive(char letter);
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, std::string content, std::uint8_t attributes = 0);
  // A device is reached by its name in every folder, with any extension.
  Device& AddDevice(const std::string& path, std::uint16_t info);
  // Another program appends to a file (which throws when it is not there).
  void Append(const std::string& path, const std::string& bytes);

  // Inspection. Content and DeviceAt throw for a name that is not there.
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  Device& DeviceAt(const std::string& path);
  std::size_t OpenHandles() const { return handles_.size(); }
  // "commit PATH", "delete PATH" in the order they happened.
  const std::vector<std::string>& events() const { return events_; }
  // The byte counts asked of every Read and Write, in order.
  const std::vector<std::size_t>& read_requests() const { return read_requests_; }
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  std::size_t commits() const;

  int Open(const std::string& path, platform::OpenAccess access, platform::Handle& handle) override;
  int Create(const std::string& path, std::uint8_t attributes, platform::Handle& handle) override;
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(platform::Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int Close(platform::Handle handle) override;
  int Commit(platform::Handle handle) override;
  int Delete(const std::string& path) override;
  // A new file beside an existing one, which no name reaches until
  // ReplaceWith puts it in the old one's place ("replace PATH" in the
  // events); closing it before removes it.
  int CreateBeside(const std::string& path, platform::Handle& handle) override;
  int ReplaceWith(platform::Handle handle, const std::string& path, platform::Handle old_file) override;
  int LetWaitersIn(platform::Handle handle) override;
  // A folder claimed by another run is refused; claiming it again in the
  // same run is not.
  int ClaimFolder(const std::string& path) override;
  int LookAtFolderClaim(const std::string& path);
  // A folder in which no file may be made (an existing one may be written).
  void MakeFolderUnwritable(const std::string& path);
  int LookAtFolderWrite(const std::string& path);
  // A file whose owner would lose access to a new file at its place; the
  // look at it refuses it with the cause given.
  void MakeOwnerLoseAccess(const std::string& path, platform::HostCause cause);
  int LookAtOwnerKept(const std::string& path);
  // The cause of the last refused look at an owner, else none.
  platform::HostCause LastHostCause() override { return last_cause_; }
  // Files made by CreateBeside and not yet put in place.
  std::size_t FilesBeside() const;
  // The names of the files and folders in a folder.
  std::vector<std::string> NamesIn(const std::string& folder) const;
  // One name for one file or folder: the same when both paths resolve alike.
  int SameFile(const std::string& first, const std::string& second, bool& same) override;
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                platform::FindResult& area) override;
  int FindNext(platform::FindResult& area) override;
  int CurrentDrive() override { return current_drive_ - 'A'; }
  int CurrentDirectory(int drive, std::string& directory) override;
  int GetDeviceInfo(platform::Handle handle, std::uint16_t& info) override;
  int SetDeviceInfo(platform::Handle handle, std::uint16_t info) override;
  int ExtendedError() override { return last_error_; }
  // Device failures are injected by the fault injector around these files.
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {}
  // No file written beside its name: a copy creates it at its name.
  int CreateToReplace(const std::string&, platform::Handle&) override {
    return platform::dos_error::kInvalidFunction;
  }
  int PutInPlace(platform::Handle, const std::string&) override { return platform::dos_error::kInvalidFunction; }
  // The looks above; no host beneath, so no facts.
  int Ask(const platform::HostQuery& query, platform::HostAnswer& answer) override;

 private:
  struct File {
    std::string content;
    std::uint8_t attributes = 0;
    std::uint64_t identity = 0;  // a file put at a name anew has a new one
  };
  struct OpenFile {
    std::string key;
    bool device = false;
    std::size_t position = 0;  // of a disk file; a device keeps its own
    bool can_read = true;
    bool can_write = true;
    bool beside = false;  // made by CreateBeside, not yet in place
    bool appending = false;  // put in place by ReplaceWith: writes go to the end
    std::uint64_t identity = 0;
  };

  static std::string Key(const std::string& path);
  static std::string Parent(const std::string& key);
  // The key of a path as DOS resolves it; 3 when it leads nowhere.
  int Resolve(const std::string& path, std::string& key) const;
  // The device that a key names, or nullptr.
  Device* DeviceOf(const std::string& key);
  bool DriveExists(const std::string& key) const;
  bool DirectoryExists(const std::string& key) const;
  platform::Handle NewHandle(const std::string& key, bool device, platform::OpenAccess access);
  int Fail(int error);
  // The refusals shared by Delete and CreateBeside; 0 when the file may go.
  int MayRemove(const std::string& key);
  int FillNext(platform::FindResult& area);
  void WriteToFile(OpenFile& file, const char* bytes, std::size_t count, std::size_t& done);

  std::map<std::string, File> files_;
  std::map<std::string, Device> devices_;
  std::set<std::string> directories_;
  std::set<std::string> unwritable_folders_;
  std::map<std::string, platform::HostCause> owners_losing_access_;
  platform::HostCause last_cause_;
  std::map<char, std::string> drives_;
  char current_drive_ = 'C';
  std::map<platform::Handle, OpenFile> handles_;
  platform::Handle next_handle_ = 5;
  std::vector<std::string> events_;
  std::vector<std::size_t> read_requests_;
  std::vector<std::size_t> write_sizes_;
  // Claimed folders and the run that holds each, shared by every run.
  std::shared_ptr<std::map<std::string, int>> claimed_folders_ =
      std::make_shared<std::map<std::string, int>>();
  int run_ = 1;
  int beside_count_ = 0;
  std::uint64_t next_identity_ = 1;
  int last_error_ = 0;
};

}  // namespace lopshear::sim
