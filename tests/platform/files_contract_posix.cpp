// The contract of the DOS file services over the POSIX host: a scratch
// folder is drive C:, current at its root. A read-only file has no write
// permission for its owner; the host has no hidden or system files.
// The Windows build of the shared suites compiles every file of this
// folder but has no POSIX host: there this file is empty.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/platform/files_contract.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::contract {
namespace {

// "SUB\B.TXT" as the host path below the scratch folder.
std::string HostRelative(std::string path) {
  for (char& c : path) c = c == '\\' ? '/' : c;
  return path;
}

class PosixUnderTest : public FilesUnderTest {
 public:
  explicit PosixUnderTest(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      const std::string relative = HostRelative(entry.path);
      if ((entry.attributes & platform::attribute::kDirectory) != 0) {
        scratch_.MakeDirectory(relative);
        continue;
      }
      scratch_.Write(relative, entry.content);
      if ((entry.attributes & platform::attribute::kReadOnly) != 0) chmod(scratch_.File(relative).c_str(), 0444);
    }
  }

  platform::Files& files() override { return files_; }
  platform::Files& AnotherRun() override {
    if (!another_run_) another_run_ = std::make_unique<posix::PosixFiles>(drives_);
    return *another_run_;
  }
  std::string base() const override { return "C:\\"; }
  void AnotherProgramReplaces(const std::string& path, const std::string& bytes) override {
    const std::string relative = HostRelative(path);
    scratch_.Write(relative + ".another", bytes);
    std::rename(scratch_.File(relative + ".another").c_str(), scratch_.File(relative).c_str());
  }
  // The run's locks are advisory: a program that does not ask for them writes.
  bool AnotherProgramAppends(const std::string& path, const std::string& bytes) override {
    std::FILE* file = std::fopen(scratch_.File(HostRelative(path)).c_str(), "ab");
    if (file == nullptr) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return true;
  }
  bool AddSecondName(const std::string& path, const std::string& second) override {
    return link(scratch_.File(HostRelative(path)).c_str(), scratch_.File(HostRelative(second)).c_str()) == 0;
  }
  bool AddHostFile(const std::string& host_name, const std::string& bytes) override {
    scratch_.Write(host_name, bytes);
    return true;
  }
  // A name made by DOS on this host is DOS's own bytes.
  bool AddSpelledFile(const SpelledName& name, const std::string& bytes) override {
    return name.dos && AddHostFile(*name.dos, bytes);
  }
  std::vector<std::string> HostNames() override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_{scratch_.path(), "", ""};
  posix::PosixFiles files_{drives_};
  std::unique_ptr<posix::PosixFiles> another_run_;
};

class PosixMaker : public FilesMaker {
 public:
  std::string Name() const override { return "posix"; }
  bool Holds(std::uint8_t attributes) const override {
    return (attributes & (platform::attribute::kHidden | platform::attribute::kSystem)) == 0;
  }
  std::unique_ptr<FilesUnderTest> Make(const std::vector<Entry>& entries) const override {
    return std::make_unique<PosixUnderTest>(entries);
  }
};

const PosixMaker kPosixMaker;

INSTANTIATE_TEST_SUITE_P(Posix, FilesContract, ::testing::Values(&kPosixMaker));

}  // namespace
}  // namespace lopshear::contract
#endif  // _WIN32
