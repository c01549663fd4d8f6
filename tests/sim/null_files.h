// File services with no files at all: every name is not found. For tests
// that do not touch files.
#pragma once

#include "platform/machine.h"

namespace lopshear::sim {

// Answers with fixed DOS error codes and keeps no state, so the order of calls makes no
// difference. Open and Create leave the handle untouched, and Read, Write and Close answer 6,
// invalid handle, whatever they are given.
class NullFiles : public platform::Files {
 public:
  int Open(const std::string&, platform::OpenAccess, platform::Handle&) override { return 2; }
  int Create(const std::string&, std::uint8_t, platform::Handle&) override { return 5; }
  // The count is cleared along with the error, so a caller that adds it up first counts no bytes.
  int Read(platform::Handle, void*, std::size_t, std::size_t& done) override { done = 0; return 6; }
  int Write(platform::Handle, const void*, std::size_t, std::size_t& done) override { done = 0; return 6; }
  int Close(platform::Handle) override { return 6; }
  int Commit(platform::Handle) override { return 6; }
  int Delete(const std::string&) override { return 2; }
  int CreateBeside(const std::string&, platform::Handle&) override { return 2; }
  int ReplaceWith(platform::Handle, const std::string&, platform::Handle) override { return 6; }
  int LetWaitersIn(platform::Handle) override { return 6; }
  int ClaimFolder(const std::string&) override { return 3; }
  // The comparison itself succeeds, and two equal paths still count as different.
  int SameFile(const std::string&, const std::string&, bool& same) override {
    same = false;
    return 0;
  }
  // 18 is "no more files": a search ends at its first step, with the result area left as it was.
  int FindFirst(const std::string&, std::uint8_t, platform::FindResult&) override { return 18; }
  int FindNext(platform::FindResult&) override { return 18; }
  // Drives count from 0 for A, so 2 is C.
  int CurrentDrive() override { return 2; }
  int CurrentDirectory(int, std::string& directory) override { directory.clear(); return 0; }
  int GetDeviceInfo(platform::Handle, std::uint16_t& info) override { info = 0; return 6; }
  int SetDeviceInfo(platform::Handle, std::uint16_t) override { return 6; }
  // Stays 0 even after a refused call; only the returned code tells the error.
  int ExtendedError() override { return 0; }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler) override {}
  int CreateToReplace(const std::string&, platform::Handle&) override { return 1; }
  int PutInPlace(platform::Handle, const std::string&) override { return 1; }
  platform::HostCause LastHostCause() override { return {}; }
  int Ask(const platform::HostQuery&, platform::HostAnswer&) override { return 1; }
};

}  // namespace lopshear::sim
