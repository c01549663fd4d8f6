// The contract of the DOS file services over the in-memory files: drive C:
// at its root is the base folder.
#include <algorithm>
#include <memory>

#include "tests/platform/files_contract.h"
#include "tests/sim/memory_files.h"

namespace lopshear::contract {
namespace {

class MemoryUnderTest : public FilesUnderTest {
 public:
  explicit MemoryUnderTest(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      if ((entry.attributes & platform::attribute::kDirectory) != 0) {
        files_.AddDirectory(base() + entry.path);
      } else {
        files_.AddFile(base() + entry.path, entry.content, entry.attributes);
      }
    }
  }

  platform::Files& files() override { return files_; }
  // Made when first asked for, so that it starts from the files as they are then.
  platform::Files& AnotherRun() override {
    if (!another_run_) another_run_ = files_.AnotherRun();
    return *another_run_;
  }
  std::string base() const override { return "C:\\"; }
  void AnotherProgramReplaces(const std::string& path, const std::string& bytes) override {
    files_.AddFile(base() + path, bytes);
  }
  bool AnotherProgramAppends(const std::string& path, const std::string& bytes) override {
    files_.Append(base() + path, bytes);
    return true;
  }
  bool AddSecondName(const std::string&, const std::string&) override { return false; }
  bool AddHostFile(const std::string&, const std::string&) override { return false; }
  bool AddSpelledFile(const SpelledName&, const std::string&) override { return false; }
  // A file made beside another has no name at all here.
  std::vector<std::string> HostNames() override {
    std::vector<std::string> names = files_.NamesIn(base());
    for (std::size_t i = 0; i < files_.FilesBeside(); ++i) names.push_back("<beside " + std::to_string(i) + ">");
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  sim::MemoryFiles files_;
  std::unique_ptr<sim::MemoryFiles> another_run_;
};

class MemoryMaker : public FilesMaker {
 public:
  std::string Name() const override { return "memory"; }
  bool Holds(std::uint8_t) const override { return true; }
  std::unique_ptr<FilesUnderTest> Make(const std::vector<Entry>& entries) const override {
    return std::make_unique<MemoryUnderTest>(entries);
  }
};

const MemoryMaker kMemoryMaker;

INSTANTIATE_TEST_SUITE_P(Memory, FilesContract, ::testing::Values(&kMemoryMaker));

}  // namespace
}  // namespace lopshear::contract
