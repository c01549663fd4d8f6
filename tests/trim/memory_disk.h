// DOS file services held in memory, for the tests of the text files and the
// trimming: one drive C: with its root as current directory, directories,
// files with attributes, character devices, and a record of the reads,
// writes and commits made.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace lopshear::sim {

class MemoryDisk : public platform::Files {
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

  MemoryDisk();

  // Set-up. Paths are DOS full paths ("C:\PCB\CALLER"); case does not matter.
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, std::string content, std::uint8_t attributes = 0);
  Device& AddDevice(const std::string& path, std::uint16_t info);

  // Inspection.
  bool Exists(const std::string& path) const;
  std::string Content(const std::string& path) const;
  Device& DeviceAt(const std::string& path);
  std::size_t OpenHandles() const { return handles_.size(); }
  const std::vector<std::size_t>& read_requests() const { return read_requests_; }
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  std::size_t commits() const { return commits_; }

  int Open(const std::string& path, platform::OpenAccess access, platform::Handle& handle) override;
  int Create(const std::string& path, std::uint8_t attributes, platform::Handle& handle) override;
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(platform::Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int Close(platform::Handle handle) override;
  int Commit(platform::Handle handle) override;
  int Delete(const std::string& path) override;
  int FindFirst(const std::string&, std::uint8_t, platform::FindResult&) override;
  int FindNext(platform::FindResult&) override;
  int CurrentDrive() override { return 2; }
  int CurrentDirectory(int drive, std::string& directory) override;
  int GetDeviceInfo(platform::Handle handle, std::uint16_t& info) override;
  int SetDeviceInfo(platform::Handle handle, std::uint16_t info) override;
  int ExtendedError() override { return last_error_; }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {}

 private:
  struct File {
    std::string content;
    std::uint8_t attributes = 0;
  };
  struct OpenFile {
    std::string key;
    bool device = false;
    std::size_t position = 0;
  };

  static std::string Key(const std::string& path);
  bool ParentExists(const std::string& key) const;
  platform::Handle NewHandle(const std::string& key, bool device);
  int Fail(int error);

  std::map<std::string, File> files_;
  std::map<std::string, Device> devices_;
  std::set<std::string> directories_;
  std::map<platform::Handle, OpenFile> handles_;
  platform::Handle next_handle_ = 5;
  std::vector<std::size_t> read_requests_;
  std::vector<std::size_t> write_sizes_;
  std::size_t commits_ = 0;
  int last_error_ = 0;
};

}  // namespace lopshear::sim
