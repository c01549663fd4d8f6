// One suite of cases for every implementation of the DOS file services.
// Each implementation gives a maker that sets up a fresh instance over a
// folder holding the given folders and files; the cases (names, refusals,
// search, handles, replacement: files_contract_*.cpp) run over every maker
// that a file of its own instantiates them with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/machine.h"

namespace lopshear::contract {

namespace attribute = platform::attribute;
namespace device_info = platform::device_info;
namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

// Search attributes that let every kind of entry in.
constexpr std::uint8_t kEverything =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory | attribute::kVolumeLabel;

// A folder or file of the set-up, by its path below the base folder
// ("PCB\CALLER"), in capitals.
struct Entry {
  std::string path;
  std::string content;          // of a file
  std::uint8_t attributes = 0;  // kDirectory for a folder; else kReadOnly, kHidden, kSystem
};

// A host name as text, and the bytes DOS spells it with in code page 437:
// none when code page 437 lacks one of its characters.
struct SpelledName {
  std::string text;  // UTF-8
  std::optional<std::string> dos;
};

// One instance of an implementation over the set-up.
class FilesUnderTest {
 public:
  virtual ~FilesUnderTest() = default;

  virtual platform::Files& files() = 0;
  // Another run of the program over the same folders, as a second process
  // would see them.
  virtual platform::Files& AnotherRun() = 0;
  // The base folder as a DOS path ended by a backslash ("C:\"). It is the
  // current directory of the current drive.
  virtual std::string base() const = 0;
  // Another program puts a new file with these bytes at the name (below
  // the base folder) in one step, as a rename over it does.
  virtual void AnotherProgramReplaces(const std::string& path, const std::string& bytes) = 0;
  // Another program appends the bytes to the file at the name; false when
  // the run holds the file against it.
  virtual bool AnotherProgramAppends(const std::string& path, const std::string& bytes) = 0;
  // Gives the file at path a second name that reaches the same file;
  // false where the implementation cannot.
  virtual bool AddSecondName(const std::string& path, const std::string& second) = 0;
  // Adds a file in the base folder under a host name spelled exactly as
  // given (one that DOS may not be able to see); false where there are no
  // host names.
  virtual bool AddHostFile(const std::string& host_name, const std::string& bytes) = 0;
  // Adds a file in the base folder under the name as this host keeps
  // names: its characters where names are text (Windows), the bytes DOS
  // spells it with where names are bytes (POSIX, which then cannot hold a
  // name DOS cannot spell); false where the name cannot be held.
  virtual bool AddSpelledFile(const SpelledName& name, const std::string& bytes) = 0;
  // The names of the entries of the base folder, those that DOS cannot see
  // included, sorted; an entry that the host also reaches by a short name
  // is there by both.
  virtual std::vector<std::string> HostNames() = 0;
};

class FilesMaker {
 public:
  virtual ~FilesMaker() = default;
  // The implementation's name in the names of the cases.
  virtual std::string Name() const = 0;
  // Whether a file can have these attribute bits at all.
  virtual bool Holds(std::uint8_t attributes) const = 0;
  virtual std::unique_ptr<FilesUnderTest> Make(const std::vector<Entry>& entries) const = 0;
  // Why the implementation fails the case of this name today, or "" when
  // it passes it: such a case is skipped with the reason.
  virtual std::string KnownDifference(const std::string& case_name) const {
    static_cast<void>(case_name);
    return "";
  }
};

// Prints a maker by its name, so that cases are named alike in every run.
void PrintTo(const FilesMaker* maker, std::ostream* out);

class FilesContract : public ::testing::TestWithParam<const FilesMaker*> {
 protected:
  void SetUp() override;
  // Makes the instance the case runs on; every entry must be one the
  // maker holds (see Holds).
  void SetUpFiles(const std::vector<Entry>& entries);

  platform::Files& files() { return under_->files(); }
  FilesUnderTest& under() { return *under_; }
  // A path below the base folder as a full DOS path.
  std::string At(const std::string& path) const { return under_->base() + path; }
  // The drive letter of the base folder.
  char Drive() const { return under_->base()[0]; }

  // The bytes a path reads as; "<error N>" when it cannot be opened.
  std::string Contents(const std::string& path);
  std::string ReadAll(platform::Handle handle);
  void WriteText(platform::Handle handle, const std::string& text);
  // The names a search finds, sorted, each with the attribute bits that
  // every implementation keeps (read-only, hidden, system, folder).
  std::vector<std::string> Search(const std::string& pattern, std::uint8_t attributes);
  // Every host name of the base folder that is not among those before is
  // one that DOS can neither open nor delete.
  void ExpectNoDosNameReaches(const std::vector<std::string>& before);
  // The error of a search that finds nothing, or 0 when it finds a name.
  int SearchError(const std::string& pattern, std::uint8_t attributes);

 private:
  std::unique_ptr<FilesUnderTest> under_;
};

// A.TXT ("root a"), the folder SUB with B.TXT ("sub b") and DEEP\C.TXT
// ("deep c").
std::vector<Entry> SmallTree();

}  // namespace lopshear::contract
