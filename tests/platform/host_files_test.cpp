/*
 * Drives the DOS-style file layer over real files in a scratch directory and checks both the DOS
 * answer and what the host is left holding. Each fixture builds a drive map on that directory and
 * a PosixFiles on the map; tests then name files in DOS form and look at the results through the
 * scratch directory or plain system calls. Error numbers come back as return values, while device
 * failures go to a critical error handler that the tests make throw. Host calls such as write,
 * fsync and close can be swapped on the PosixFiles object, and a test that swaps one inside a loop
 * puts the real call back before the next round. Later tests cover replacing a file through a
 * hidden neighbour, using forked children where a signal or a change of user is needed, and the
 * last ones exercise the read-ahead buffer alone.
 */
#include "host/posix/posix_errors.h"
#include "host/posix/posix_files.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_hidden_file_guard.h"
#include "host/posix/posix_read_ahead.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

// Thrown by the handler that ThrowOnCritical installs. Having its own type lets a test catch
// exactly this and still see the report, while any other exception fails the test.
struct CriticalThrown {
  CriticalError report;
};

// Members are built in the order they are declared, so the directory exists before the map that
// points at it and the map before the files object that uses it. They are destroyed in reverse,
// which ends the open files before their directory goes.
class HostFilesTest : public ::testing::Test {
 protected:
  HostFilesTest() : drives_(scratch_.path(), "", ""), files_(drives_) {}

  // Reads until a successful read delivers zero bytes, which is how the end of a file is told. The
  // piece size decides how the read-ahead is exercised; a piece of zero would end the loop at once
  // with an empty string.
  std::string ReadAll(Handle handle, std::size_t piece = 512) {
    std::string out;
    std::vector<char> buffer(piece);
    std::size_t done = 0;
    do {
      EXPECT_EQ(files_.Read(handle, buffer.data(), buffer.size(), done), 0);
      out.append(buffer.data(), done);
    } while (done > 0);
    return out;
  }
  int OpenRead(const std::string& path, Handle& handle) {
    return files_.Open(path, OpenAccess::kReadOnly, handle);
  }
  // Collects names until the search returns any error. An empty result can therefore mean no
  // match, a bad path or a refused name; tests that care which one call FindFirst themselves.
  std::vector<std::string> FindAll(const std::string& pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    FindResult area;
    for (int error = files_.FindFirst(pattern, attributes, area); error == 0;
         error = files_.FindNext(area)) {
      names.push_back(area.name);
    }
    return names;
  }
  // Leaving by an exception means the failing call does not return a value to the test, so code
  // after it in a try block runs only if no device error was raised.
  void ThrowOnCritical() {
    files_.SetCriticalErrorHandler([](const CriticalError& report) { throw CriticalThrown{report}; });
  }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
};

TEST_F(HostFilesTest, NamesMatchWithoutRegardToCase) {
  scratch_.Write("Pcb/Main/Caller", "log text");
  Handle handle = 0;
  // The host spelling is Pcb/Main/Caller, so each part of the path, not just the last, has to be
  // matched without case.
  ASSERT_EQ(OpenRead("C:\\PCB\\MAIN\\CALLER", handle), 0);
  EXPECT_GE(handle, posix::PosixFiles::kFirstHandle);
  EXPECT_EQ(ReadAll(handle), "log text");
  EXPECT_EQ(files_.Close(handle), 0);
  // A lower-case drive letter and forward slashes are accepted as well.
  ASSERT_EQ(OpenRead("c:/pcb/main/caller", handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  // Relative to the current directory of the drive (its root here).
  ASSERT_EQ(OpenRead("PCB\\MAIN\\.\\..\\MAIN\\CALLER", handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
}

// A host name that does not fit eight characters and a three-character extension has no DOS name
// at all. LongFileName.txt is not offered under a shortened form such as LONGFILE.TXT, and asking
// for its exact host spelling fails too.
TEST_F(HostFilesTest, LongHostNamesAreInvisible) {
  scratch_.Write("LongFileName.txt", "x");
  scratch_.Write("LongDirectory/CALLER", "x");
  scratch_.Write(".hidden", "x");
  scratch_.Write("SHORT.TXT", "x");
  Handle handle = 0;
  EXPECT_EQ(OpenRead("C:\\LONGFILE.TXT", handle), dos_error::kFileNotFound);
  EXPECT_EQ(OpenRead("C:\\LongFileName.txt", handle), dos_error::kFileNotFound);
  // The part that cannot be found is a folder on the way, so the answer is a bad path and not a
  // missing file.
  EXPECT_EQ(OpenRead("C:\\LONGDIRE\\CALLER", handle), dos_error::kPathNotFound);
  // Directories are asked for as well, so the result also shows that LongDirectory is left out for
  // its name and not for being a directory.
  EXPECT_EQ(FindAll("C:\\*.*", attribute::kDirectory), std::vector<std::string>{"SHORT.TXT"});
}

TEST_F(HostFilesTest, MissingNamesDrivesAndHandles) {
  scratch_.Write("PCB/CALLER", "x");
  Handle handle = 0;
  struct Case {
    const char* path;
    int error;
  };
  // A missing last part is a missing file, while a missing or non-directory part before it is a
  // bad path. Climbing above the root and naming an unmapped drive are bad paths too, and a
  // wildcard in an open is simply a file that is not found. The directory case has to stay last,
  // because the check after the loop expects its error to be the one remembered.
  const Case cases[] = {
      {"C:\\PCB\\NOFILE", dos_error::kFileNotFound}, {"C:\\NODIR\\CALLER", dos_error::kPathNotFound},
      {"C:\\PCB\\CALLER\\X", dos_error::kPathNotFound}, {"Q:\\PCB\\CALLER", dos_error::kPathNotFound},
      {"C:\\..\\PCB\\CALLER", dos_error::kPathNotFound}, {"C:\\PCB\\CALL*", dos_error::kFileNotFound},
      {"C:\\PCB", dos_error::kAccessDenied},  // a directory is no file to open
  };
  for (const auto& c : cases) EXPECT_EQ(OpenRead(c.path, handle), c.error) << c.path;
  // The extended error is that of the latest failure, here the attempt to open C:\PCB.
  EXPECT_EQ(files_.ExtendedError(), dos_error::kAccessDenied);

  std::string directory;
  // This call counts drives from 1, with 0 for the current one, so 17 is Q:. CurrentDrive counts
  // from 0, which makes its 2 drive C:.
  EXPECT_EQ(files_.CurrentDirectory(17, directory), dos_error::kInvalidDrive);
  EXPECT_EQ(files_.CurrentDrive(), 2);
  char byte;
  std::size_t done = 0;
  // No file is open at this point, so neither number can belong to one.
  EXPECT_EQ(files_.Read(7, &byte, 1, done), dos_error::kInvalidHandle);
  EXPECT_EQ(files_.Close(3), dos_error::kInvalidHandle);
}

TEST_F(HostFilesTest, FileWithoutOwnerWriteBitIsReadOnly) {
  // Checked by the owner's write bit, so the rule holds for root as well.
  scratch_.Write("PCB/CALLER", "keep");
  // Mode 0444 clears the owner's write bit. Root could still write to such a file on the host, so
  // the refusals below have to come from looking at the mode and not from a failed system call.
  chmod((scratch_ / "PCB/CALLER").c_str(), 0444);
  Handle handle = 0;
  EXPECT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), dos_error::kAccessDenied);
  // Create normally empties an existing file, so the kept contents show that it was refused before
  // anything was cut.
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "keep");

  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER", 0, area), 0);
  // The same owner bit is what a search reports as the read-only attribute.
  EXPECT_EQ(area.attributes & attribute::kReadOnly, attribute::kReadOnly);
  ASSERT_EQ(OpenRead("C:\\PCB\\CALLER", handle), 0);
  EXPECT_EQ(ReadAll(handle), "keep");
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(HostFilesTest, HostPermissionDenialIsAccessDenied) {
  // Root passes the kernel's permission checks, so the opens below would succeed and prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "the host grants root every access";
  scratch_.Write("PCB/CALLER", "x");
  chmod((scratch_ / "PCB/CALLER").c_str(), 0200);  // writable, not readable
  Handle handle = 0;
  EXPECT_EQ(OpenRead("C:\\PCB\\CALLER", handle), dos_error::kAccessDenied);
  // With no search permission on the folder, the host cannot even look at the file. That is still
  // reported as access denied, not as a path that does not exist.
  chmod((scratch_ / "PCB").c_str(), 0);
  EXPECT_EQ(OpenRead("C:\\PCB\\CALLER", handle), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, CreateWriteAndCut) {
  scratch_.Write("PCB/CALLER", "old contents that are longer");
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), 0);
  // The old contents go at the moment of Create, before a single byte is written.
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "");
  std::size_t done = 0;
  ASSERT_EQ(files_.Write(handle, "new text", 8, done), 0);
  EXPECT_EQ(done, 8u);
  EXPECT_EQ(files_.Commit(handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "new text");

  // A write of zero bytes cuts the file where it stands.
  ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kWriteOnly, handle), 0);
  // The file holds the 8 bytes "new text". Writing "N" leaves the position at 1, and the empty
  // write then sets the length to 1, so only "N" remains.
  ASSERT_EQ(files_.Write(handle, "N", 1, done), 0);
  ASSERT_EQ(files_.Write(handle, "", 0, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "N");

  // Created with the read-only attribute: writable through this handle only.
  ASSERT_EQ(files_.Create("C:\\PCB\\LOCKED", attribute::kReadOnly, handle), 0);
  EXPECT_EQ(files_.Write(handle, "ab", 2, done), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  // The attribute takes effect for later opens: the handle from Create could write "ab", but a new
  // one for writing is refused.
  EXPECT_EQ(files_.Open("C:\\PCB\\LOCKED", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, WrongDirectionOnAHandleIsAccessDenied) {
  scratch_.Write("CALLER", "abc");
  Handle reader = 0;
  Handle writer = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER", reader), 0);
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kWriteOnly, writer), 0);
  char buffer[4];
  std::size_t done = 0;
  // The host's own answer for using a descriptor in the wrong direction is EBADF, which would read
  // like a bad handle. The handle is valid here and only the direction is wrong, so the caller has
  // to see access denied.
  EXPECT_EQ(files_.Write(reader, "x", 1, done), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Read(writer, buffer, sizeof buffer, done), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Close(reader), 0);
  EXPECT_EQ(files_.Close(writer), 0);
}

TEST_F(HostFilesTest, ReadAheadDeliversEveryByteInOrder) {
  std::string content;
  // The letters repeat every 23 bytes, a length that shares no factor with block sizes that are
  // powers of two. A lost or repeated block of 512 bytes, for example, would shift the letters by
  // 6 and show up in the comparison.
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 23);
  scratch_.Write("BIG.LOG", content);
  // The sizes take the reader through many small reads, through single bytes, and through requests
  // of at least a whole read-ahead buffer.
  for (std::size_t piece : {std::size_t{512}, std::size_t{1}, std::size_t{100000}}) {
    Handle handle = 0;
    ASSERT_EQ(OpenRead("C:\\BIG.LOG", handle), 0);
    EXPECT_EQ(ReadAll(handle, piece), content) << piece;
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

// Reading ahead moves the host's file position past what the caller has received. A copy that
// began at the host position would skip the bytes still held in memory, so it has to hand those
// over first and then go on with the file.
TEST_F(HostFilesTest, CopyFileCopiesWhatIsLeftToRead) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 23);
  scratch_.Write("BIG.LOG", content);
  for (std::size_t already_read : {std::size_t{0}, std::size_t{100}, std::size_t{70000}}) {
    SCOPED_TRACE(already_read);
    Handle from = 0;
    Handle to = 0;
    ASSERT_EQ(OpenRead("C:\\BIG.LOG", from), 0);
    std::string head(already_read, '\0');
    std::size_t done = 0;
    // For the first size this is a read of zero bytes, which succeeds and leaves the whole file to
    // copy.
    ASSERT_EQ(files_.Read(from, head.data(), head.size(), done), 0);
    ASSERT_EQ(files_.Create("C:\\COPY.LOG", 0, to), 0);
    std::uint64_t copied = 0;
    EXPECT_EQ(files_.CopyFile(from, to, copied), 0);
    // After 100 bytes have been read, 299900 are left; after 70000, 230000 are.
    EXPECT_EQ(copied, content.size() - already_read);
    EXPECT_EQ(files_.Close(to), 0);
    EXPECT_EQ(files_.Close(from), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of thousands of
    // characters.
    EXPECT_TRUE(scratch_.Read("COPY.LOG") == content.substr(already_read));
  }
}

TEST_F(HostFilesTest, HandleTableHasALimit) {
  scratch_.Write("CALLER", "x");
  std::set<Handle> handles;
  for (int i = 0; i < posix::PosixFiles::kMaxOpenFiles; ++i) {
    Handle handle = 0;
    ASSERT_EQ(OpenRead("C:\\CALLER", handle), 0);
    EXPECT_GE(handle, posix::PosixFiles::kFirstHandle);
    // Collecting the numbers in a set shows that no two open files share one: a repeated handle
    // would leave the set smaller than the limit.
    handles.insert(handle);
  }
  EXPECT_EQ(handles.size(), static_cast<std::size_t>(posix::PosixFiles::kMaxOpenFiles));
  Handle extra = 0;
  EXPECT_EQ(OpenRead("C:\\CALLER", extra), dos_error::kNoHandle);
  EXPECT_EQ(files_.Create("C:\\NEW", 0, extra), dos_error::kNoHandle);
  // Running out of handles must be noticed before the host file is made, or else undone. Otherwise
  // a refused Create would leave an empty file behind.
  EXPECT_FALSE(scratch_.Exists("NEW"));
  EXPECT_EQ(files_.CreateBeside("C:\\CALLER", extra), dos_error::kNoHandle);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_.path()),
                          std::filesystem::directory_iterator()), 1);  // no hidden file either
  EXPECT_EQ(files_.Close(*handles.begin()), 0);
  EXPECT_EQ(OpenRead("C:\\CALLER", extra), 0);
  // The table was full and a single slot was given back, so the next open has to receive that very
  // number.
  EXPECT_EQ(extra, *handles.begin());
}

TEST_F(HostFilesTest, FindFirstAndNextWithSearchAttributes) {
  scratch_.Write("PCB/CALLER", "12345");
  scratch_.Write("PCB/caller.bak", "1");
  scratch_.Write("PCB/CALLER2", "1");
  scratch_.Write("PCB/OTHER", "1");
  scratch_.MakeDirectory("PCB/CALLDIR");
  ASSERT_EQ(mkfifo((scratch_ / "PCB/CALLPIPE").c_str(), 0600), 0);
  // A read-only file is still expected in the results of a search with no attributes: that
  // attribute is reported but does not hide a file.
  chmod((scratch_ / "PCB/CALLER2").c_str(), 0444);

  using Names = std::vector<std::string>;
  // A pattern without a dot matches only names without an extension, so CALLER.BAK is missing here
  // and appears under CALL*.* in the next search.
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", 0), (Names{"CALLER", "CALLER2"}));
  // The expected order agrees with the byte order of the host spellings, where the lower-case
  // caller.bak comes after CALLER2. Sorting the DOS names as text would put CALLER.BAK before
  // CALLER2, since a dot sorts before a digit.
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*.*", 0), (Names{"CALLER", "CALLER2", "CALLER.BAK"}));
  // Asking for directories adds them to the ordinary files and does not limit the search to them.
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", attribute::kDirectory), (Names{"CALLDIR", "CALLER", "CALLER2"}));
  // A pipe is no file for DOS, whatever the search asks for.
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", attribute::kSystem), (Names{"CALLER", "CALLER2"}));
  EXPECT_EQ(FindAll("C:\\PCB\\*.BAK", 0), (Names{"CALLER.BAK"}));
  // Even the exact name of a directory is not found unless the search asks for directories.
  EXPECT_EQ(FindAll("C:\\PCB\\CALLDIR", 0), Names{});

  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER", 0, area), 0);
  EXPECT_EQ(area.name, "CALLER");
  EXPECT_EQ(area.size, 5u);
  EXPECT_EQ(area.attributes & attribute::kReadOnly, 0);
  EXPECT_EQ(files_.FindNext(area), dos_error::kNoMoreFiles);
  // A finished search stays finished: asking again gives the same answer and does not start over.
  EXPECT_EQ(files_.FindNext(area), dos_error::kNoMoreFiles);

  EXPECT_EQ(files_.FindFirst("C:\\PCB\\NOTHING*", 0, area), dos_error::kFileNotFound);
  EXPECT_EQ(files_.FindFirst("C:\\NODIR\\*.*", 0, area), dos_error::kPathNotFound);
  // A path that ends in a backslash has no name to search for. Its folder exists, so the error is
  // a missing file and not a bad path.
  EXPECT_EQ(files_.FindFirst("C:\\PCB\\", 0, area), dos_error::kFileNotFound);
  EXPECT_EQ(files_.FindFirst("Q:\\PCB\\CALLER", 0, area), dos_error::kPathNotFound);
}

// Two searches run side by side, each continuing from its own FindResult. If the position were
// kept once in the files object, starting the B* search would make the next step of the A* search
// go wrong.
TEST_F(HostFilesTest, SearchesKeepTheirStateInTheirOwnAreas) {
  scratch_.Write("A1", "");
  scratch_.Write("A2", "");
  scratch_.Write("B1", "");
  FindResult first;
  FindResult second;
  ASSERT_EQ(files_.FindFirst("C:\\A*", 0, first), 0);
  ASSERT_EQ(files_.FindFirst("C:\\B*", 0, second), 0);
  // Deleting what was found does not disturb the search.
  EXPECT_EQ(files_.Delete("C:\\" + first.name), 0);
  EXPECT_EQ(first.name, "A1");
  ASSERT_EQ(files_.FindNext(first), 0);
  EXPECT_EQ(first.name, "A2");
  EXPECT_EQ(second.name, "B1");
  EXPECT_EQ(files_.FindNext(second), dos_error::kNoMoreFiles);
}

// The files object has to remember a deleted file's host spelling, because the name is gone from
// the directory by the time it is made again. Without that, a host program looking for pcb/Caller
// would no longer find the file once it had been rewritten.
TEST_F(HostFilesTest, DeletedFileKeepsItsHostSpellingWhenMadeAgain) {
  scratch_.Write("pcb/Caller", "old");
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), 0);
  EXPECT_FALSE(scratch_.Exists("pcb/Caller"));
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("pcb/Caller"));
  EXPECT_FALSE(scratch_.Exists("pcb/CALLER"));

  // A new name takes the spelling DOS gave it.
  ASSERT_EQ(files_.Create("C:\\PCB\\caller.bak", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("pcb/CALLER.BAK"));

  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), 0);
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), dos_error::kFileNotFound);
  // Delete works on files only, and the directory is refused although it exists.
  EXPECT_EQ(files_.Delete("C:\\PCB"), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, FullDiskIsAShortWrite) {
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
  // Starts at a value no correct call could leave, so the zero below shows that Write set the
  // count itself.
  std::size_t done = 99;
  files_.SetWriteCall([](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  // DOS reports a full disk as success with a count smaller than requested, so the caller has to
  // compare the count and cannot rely on the error alone.
  EXPECT_EQ(files_.Write(handle, "abcd", 4, done), 0);
  EXPECT_EQ(done, 0u);
  // This call takes 2 bytes however many it is given. The expected count of 2 and contents "ab"
  // show that a short host write is final: a second attempt for the rest would have added "cd".
  files_.SetWriteCall([](int fd, const void* buffer, std::size_t) { return write(fd, buffer, 2); });
  EXPECT_EQ(files_.Write(handle, "abcd", 4, done), 0);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), "ab");
}

TEST_F(HostFilesTest, DeviceFailuresGoToTheHandler) {
  struct Case {
    int host_errno;
    int critical;
  };
  const Case cases[] = {
      {EIO, critical_error::kWriteFault},
      {EROFS, critical_error::kWriteProtected},
      {ENXIO, critical_error::kNotReady},
  };
  for (const auto& c : cases) {
    Handle handle = 0;
    // Runs with the real write call, which the end of each round puts back.
    ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    const int failure = c.host_errno;
    files_.SetWriteCall([failure](int, const void*, std::size_t) -> ssize_t {
      errno = failure;
      return -1;
    });
    std::size_t done = 0;
    // With no handler the failure comes back as an ordinary error, and the extended error tells
    // which device fault it was: the critical error number plus 19.
    files_.SetCriticalErrorHandler({});
    EXPECT_EQ(files_.Write(handle, "x", 1, done), dos_error::kFailOnCritical);
    EXPECT_EQ(files_.ExtendedError(), 19 + c.critical);

    ThrowOnCritical();
    try {
      files_.Write(handle, "x", 1, done);
      // Reached only when Write returned normally, which means the handler was not called.
      ADD_FAILURE() << "no device error for errno " << c.host_errno;
    } catch (const CriticalThrown& thrown) {
      EXPECT_EQ(thrown.report.error, c.critical);
      EXPECT_TRUE(thrown.report.on_disk);
      EXPECT_TRUE(thrown.report.block_device);
    }
    // The handle outlives the failure: the caller closes it.
    EXPECT_EQ(files_.Close(handle), 0);
    files_.SetWriteCall([](int fd, const void* buffer, std::size_t count) { return write(fd, buffer, count); });
  }
}

TEST(HostFilesDrives, MissingDriveFolderIsNotReady) {
  sim::ScratchDirectory scratch;
  // The division operator binds tighter than the plus, so the path of the removed folder is built
  // first and the drive letter is put in front of it. The folder is not created, which makes D: a
  // mapped drive with nothing behind it.
  const posix::PosixDriveMap drives(scratch.path(), "D=" + scratch / "removed", "");
  posix::PosixFiles files(drives);
  std::optional<CriticalError> seen;
  // Recording the report before throwing lets the test look at it after the exception has left the
  // call.
  files.SetCriticalErrorHandler([&](const CriticalError& report) {
    seen = report;
    throw std::runtime_error("device error");
  });
  Handle handle = 0;
  EXPECT_THROW(files.Open("D:\\PCB\\CALLER", OpenAccess::kReadOnly, handle), std::runtime_error);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error, critical_error::kNotReady);
  EXPECT_TRUE(seen->on_disk);
  FindResult area;
  // Cleared so that the search has to raise its own report and cannot pass on the one left by
  // Open.
  seen.reset();
  EXPECT_THROW(files.FindFirst("D:\\PCB\\CALLER", 0, area), std::runtime_error);
  EXPECT_TRUE(seen.has_value());
}

TEST(HostFilesDrives, CurrentDirectoryComesFromTheStartingDirectory) {
  sim::ScratchDirectory scratch;
  scratch.Write("bbs/pcb/main/CALLER", "here");
  // D: is mapped to bbs and the run starts two folders below it. From that the map has to work out
  // both the current drive and the current directory on it.
  const posix::PosixDriveMap drives(scratch / "bbs/pcb/main", "D=" + scratch / "bbs", "");
  posix::PosixFiles files(drives);
  EXPECT_EQ(files.CurrentDrive(), 3);
  std::string directory;
  // Drive 0 means the current one and 4 names D: directly, so both give the same directory. It is
  // reported in upper case and without a leading backslash.
  ASSERT_EQ(files.CurrentDirectory(0, directory), 0);
  EXPECT_EQ(directory, "PCB\\MAIN");
  ASSERT_EQ(files.CurrentDirectory(4, directory), 0);
  EXPECT_EQ(directory, "PCB\\MAIN");
  Handle handle = 0;
  ASSERT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  // A drive letter with no backslash is relative to that drive's current directory, so this
  // reaches the same file as the bare name.
  ASSERT_EQ(files.Open("D:CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(HostFilesTest, DeviceInformation) {
  scratch_.Write("CALLER", "x");
  Handle file = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER", file), 0);
  std::uint16_t info = 0xFFFF;
  ASSERT_EQ(files_.GetDeviceInfo(file, info), 0);
  EXPECT_EQ(info, 2);  // a disk file on drive C:
  // Device modes can be set on character devices but not on a disk file.
  EXPECT_EQ(files_.SetDeviceInfo(file, device_info::kRawMode), dos_error::kInvalidFunction);
  EXPECT_EQ(files_.Close(file), 0);

  Handle null_device = 0;
  // The null device answers to its name in any case and behind a path. The scratch directory has
  // no PCB folder here, and the open still succeeds.
  ASSERT_EQ(files_.Open("C:\\PCB\\..\\nul", OpenAccess::kWriteOnly, null_device), 0);
  ASSERT_EQ(files_.GetDeviceInfo(null_device, info), 0);
  EXPECT_EQ(info, device_info::kCharacterDevice | device_info::kNullDevice);
  ASSERT_EQ(files_.SetDeviceInfo(null_device, info | device_info::kRawMode), 0);
  ASSERT_EQ(files_.GetDeviceInfo(null_device, info), 0);
  // The raw mode bit set through SetDeviceInfo is kept and read back.
  EXPECT_EQ(info & device_info::kRawMode, device_info::kRawMode);
  std::size_t done = 0;
  EXPECT_EQ(files_.Write(null_device, "gone", 4, done), 0);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(files_.Close(null_device), 0);
  // The name must not be passed on to the host, where opening it could have made an ordinary file
  // called NUL.
  EXPECT_FALSE(scratch_.Exists("NUL"));
}

TEST(HostErrors, ErrnoBecomesWhatAPcWouldReport) {
  struct Case {
    int host_errno;
    Transfer transfer;
    bool critical;
    int error;  // the DOS error, or the critical error number
  };
  // Each errno either becomes a DOS error returned to the caller or a critical error for the
  // handler. EIO is listed twice because the direction of the transfer decides between a read
  // fault and a write fault.
  const Case cases[] = {
      {ENOENT, Transfer::kRead, false, dos_error::kFileNotFound},
      {ENOTDIR, Transfer::kRead, false, dos_error::kPathNotFound},
      {EACCES, Transfer::kRead, false, dos_error::kAccessDenied},
      {EPERM, Transfer::kWrite, false, dos_error::kAccessDenied},
      {EISDIR, Transfer::kWrite, false, dos_error::kAccessDenied},
      {EMFILE, Transfer::kRead, false, dos_error::kNoHandle},
      {ENFILE, Transfer::kRead, false, dos_error::kNoHandle},
      {EROFS, Transfer::kWrite, true, critical_error::kWriteProtected},
      {ENXIO, Transfer::kRead, true, critical_error::kNotReady},
      {ENODEV, Transfer::kRead, true, critical_error::kNotReady},
      {EIO, Transfer::kRead, true, critical_error::kReadFault},
      {EIO, Transfer::kWrite, true, critical_error::kWriteFault},
  };
  for (const auto& c : cases) {
    // Where the failure happened changes only the report's disk flag, so the same error numbers
    // are expected both times.
    for (bool on_disk : {true, false}) {
      const HostFailure failure = MapErrno(c.host_errno, c.transfer, on_disk);
      EXPECT_EQ(failure.critical, c.critical) << c.host_errno;
      if (c.critical) {
        EXPECT_EQ(failure.report.error, c.error) << c.host_errno;
        EXPECT_EQ(failure.report.on_disk, on_disk);
        EXPECT_EQ(failure.error, dos_error::kFailOnCritical);
        EXPECT_EQ(failure.extended_error, 19 + c.error);
      } else {
        EXPECT_EQ(failure.error, c.error) << c.host_errno;
      }
    }
  }
  // A busy program file: access denied, a sharing violation by the extended error.
  EXPECT_EQ(MapErrno(ETXTBSY, Transfer::kWrite, true).extended_error, dos_error::kSharingViolation);
}

TEST_F(HostFilesTest, DevicesPipesAndDanglingLinksAreInvisible) {
  ASSERT_EQ(symlink("/dev/zero", (scratch_ / "ZERO").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "NOWHERE").c_str(), (scratch_ / "DANGLING").c_str()), 0);
  ASSERT_EQ(mkfifo((scratch_ / "PIPE").c_str(), 0600), 0);
  // Opening a named pipe in the ordinary way waits for a program at the other end, so a pipe that
  // was opened before its type was checked could hang this test.
  for (const char* name : {"C:\\ZERO", "C:\\DANGLING", "C:\\PIPE"}) {
    SCOPED_TRACE(name);
    Handle handle = 0;
    EXPECT_EQ(OpenRead(name, handle), dos_error::kFileNotFound);
    EXPECT_EQ(files_.Delete(name), dos_error::kFileNotFound);
    EXPECT_EQ(files_.CreateBeside(name, handle), dos_error::kFileNotFound);
    // A new file may not take a name that a host entry holds.
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    FindResult area;
    EXPECT_EQ(files_.FindFirst(name, attribute::kSystem, area), dos_error::kFileNotFound);
  }
  // An ordinary creating open follows a dangling link and makes its target. The missing target
  // shows that Create did not go through the link.
  EXPECT_FALSE(scratch_.Exists("NOWHERE"));
  struct stat info {};
  // Looks at the entry itself and not at anything it leads to, to show that the refused delete and
  // create left the pipe in place.
  EXPECT_EQ(lstat((scratch_ / "PIPE").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Reading through a link is allowed. Everything that would change or replace a file is refused at
// the link, even when its target lies inside the same drive folder, so that a DOS name cannot
// alter a file elsewhere on the host.
TEST_F(HostFilesTest, SymbolicLinksAreFollowedForReadingOnly) {
  scratch_.Write("CALLER", "the log");
  scratch_.Write("outside/VICTIM", "elsewhere");
  ASSERT_EQ(symlink((scratch_ / "CALLER").c_str(), (scratch_ / "CALLER.BAK").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "outside/VICTIM").c_str(), (scratch_ / "OUT").c_str()), 0);
  Handle handle = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER.BAK", handle), 0);
  EXPECT_EQ(ReadAll(handle), "the log");
  EXPECT_EQ(files_.Close(handle), 0);
  for (const char* name : {"C:\\CALLER.BAK", "C:\\OUT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.Open(name, OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Open(name, OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Delete(name), dos_error::kAccessDenied);
    EXPECT_EQ(files_.CreateBeside(name, handle), dos_error::kAccessDenied);
    // The DOS error alone does not say why access was denied; the host cause of the latest failure
    // does.
    EXPECT_NE(files_.LastHostCause().reason.find("symbolic link"), std::string::npos);
  }
  EXPECT_EQ(scratch_.Read("CALLER"), "the log");
  EXPECT_EQ(scratch_.Read("outside/VICTIM"), "elsewhere");
  // A refused open must also give its table slot back, or repeated refusals would use up the
  // handles.
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

// Three kinds of clash are set up: two files, two folders on the way to a file, and a folder
// beside a file. Picking one of the pair could read or destroy the wrong one, so each operation is
// refused, even where the two entries are of different types.
TEST_F(HostFilesTest, ANameThatTwoHostEntriesMatchIsRefusedAndTouchesNeither) {
  scratch_.Write("PCB/CALLER", "upper");
  scratch_.Write("PCB/caller", "lower");
  scratch_.Write("Main/CALLER", "in Main");
  scratch_.Write("MAIN/CALLER", "in MAIN");
  scratch_.MakeDirectory("Files");
  scratch_.Write("FILES", "a file");
  for (const char* name : {"C:\\PCB\\CALLER", "C:\\MAIN\\CALLER", "C:\\FILES"}) {
    SCOPED_TRACE(name);
    Handle handle = 0;
    EXPECT_EQ(OpenRead(name, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Delete(name), dos_error::kAccessDenied);
    EXPECT_EQ(files_.CreateBeside(name, handle), dos_error::kAccessDenied);
    FindResult area;
    EXPECT_EQ(files_.FindFirst(name, 0, area), dos_error::kAccessDenied);
    EXPECT_NE(files_.LastHostCause().reason.find("two host files match one DOS name"),
              std::string::npos);
  }
  // A search with wildcards names the shared name once.
  EXPECT_EQ(FindAll("C:\\PCB\\*.*", 0), std::vector<std::string>{"CALLER"});
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "upper");
  EXPECT_EQ(scratch_.Read("PCB/caller"), "lower");
  EXPECT_EQ(scratch_.Read("FILES"), "a file");
}

TEST_F(HostFilesTest, BlanksEndingTheNameOrExtensionArePadding) {
  scratch_.Write("PCB/caller", "log");
  Handle handle = 0;
  // The name loses its trailing blanks and the extension is nothing but blanks, so what is looked
  // up is plain CALLER.
  ASSERT_EQ(OpenRead("C:\\PCB\\CALLER  . ", handle), 0);
  EXPECT_EQ(ReadAll(handle), "log");
  EXPECT_EQ(files_.Close(handle), 0);
  // Padding is dropped on both sides of the dot before the host file is made, which therefore has
  // no blanks in its name.
  ASSERT_EQ(files_.Create("C:\\PCB\\NEW     .TXT ", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("PCB/NEW.TXT"));
  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER   ", 0, area), 0);
  EXPECT_EQ(area.name, "CALLER");
  EXPECT_EQ(files_.Delete("C:\\PCB\\NEW.TXT   "), 0);
  EXPECT_FALSE(scratch_.Exists("PCB/NEW.TXT"));
}

TEST_F(HostFilesTest, SameFileByDeviceAndInode) {
  scratch_.Write("PCB/CALLER", "log");
  scratch_.Write("PCB/OTHER", "log");
  // A hard link is a second name for the same inode and a symbolic link leads to it, so both count
  // as the same file. OTHER has equal contents but its own inode, and does not.
  ASSERT_EQ(link((scratch_ / "PCB/CALLER").c_str(), (scratch_ / "PCB/HARD").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "PCB/CALLER").c_str(), (scratch_ / "PCB/SOFT").c_str()), 0);
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"C:\\PCB\\CALLER", "c:/pcb/caller", true}, {"C:\\PCB\\CALLER", "C:\\PCB\\HARD", true},
      {"C:\\PCB\\SOFT", "C:\\PCB\\CALLER", true}, {"C:\\PCB\\CALLER", "C:\\PCB\\OTHER", false},
      {"C:\\PCB\\CALLER", "C:\\PCB\\NONE", false}, {"C:\\PCB\\NONE", "C:\\PCB\\NONE", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
    // check.
    bool same = !c.same;
    // A missing file is not an error here. It is merely not the same as anything, not even as
    // itself.
    EXPECT_EQ(files_.SameFile(c.first, c.second, same), 0);
    EXPECT_EQ(same, c.same) << c.first << " " << c.second;
  }
}

TEST_F(HostFilesTest, LateFailuresOfAFullDiskAreAFullDisk) {
  // ENOSPC, EDQUOT and EFBIG from fsync or close: "insufficient disk space",
  // not a device fault.
  for (int failure : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(failure);
    Handle handle = 0;
    ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    files_.SetSyncCall([failure](int) {
      errno = failure;
      return -1;
    });
    EXPECT_EQ(files_.Commit(handle), dos_error::kDiskFull);
    // The descriptor really is closed before the failure is reported, so the test does not leak
    // one. It also matches the rule checked below: the handle is free again even when closing it
    // failed, and the caller must not close it a second time.
    files_.SetCloseCall([failure](int fd) {
      close(fd);
      errno = failure;
      return -1;
    });
    EXPECT_EQ(files_.Close(handle), dos_error::kDiskFull);
    EXPECT_EQ(files_.OpenHandles(), 0u);
    files_.SetSyncCall([](int fd) { return fsync(fd); });
    files_.SetCloseCall([](int fd) { return close(fd); });
  }
}

// A new file is only sure to survive a crash once the folder that holds its entry is synced too.
// The handle that created it is closed without a commit, so the files object has to remember by
// file, not by handle, that the folder is still due.
TEST_F(HostFilesTest, ANewFilesDirectoryIsCommittedWhicheverHandleCommits) {
  std::vector<int> synced;
  files_.SetSyncCall([&synced](int fd) {
    struct stat info {};
    fstat(fd, &info);
    // Notes 1 for a folder and 0 for any other file, which makes the order of the syncs visible.
    synced.push_back(S_ISDIR(info.st_mode) ? 1 : 0);
    return fsync(fd);
  });
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
  ASSERT_EQ(files_.Close(handle), 0);
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kWriteOnly, handle), 0);
  ASSERT_EQ(files_.Commit(handle), 0);
  EXPECT_EQ(synced, (std::vector<int>{0, 1}));  // the file, then its folder
  EXPECT_EQ(files_.Close(handle), 0);
}

// A commit with nothing written since the file's last commit makes no host
// call; every way of changing the file, or of seeing it changed, makes the
// next commit sync again. Steps: w write, c commit, x cut, o a second handle
// opened, k a copy into the file, d its host descriptor handed out, f the
// next sync fails.
TEST_F(HostFilesTest, ACommitWithNothingWrittenSinceTheLastMakesNoHostCall) {
  struct Case {
    const char* steps;
    int file_syncs;
  };
  // In "wcwc" the second write makes a second sync necessary. In "wfcc" the first commit fails and
  // counts as one, and since nothing was committed the next has to try again, giving two. In "cc"
  // nothing is written, but a file just created has not been committed yet, so the first commit
  // still syncs.
  const Case cases[] = {
      {"wcc", 1}, {"wccc", 1}, {"wcwc", 2}, {"wcxc", 2}, {"wcoc", 2},
      {"wckc", 2}, {"wcdc", 2}, {"wfcc", 2}, {"cc", 1},
  };
  scratch_.Write("SOURCE", "copied bytes");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.steps);
    int file_syncs = 0;
    bool fail_next = false;
    files_.SetSyncCall([&](int fd) {
      struct stat info {};
      fstat(fd, &info);
      // Syncs of the folder are carried out but not counted, since the table speaks of the file
      // alone.
      if (S_ISDIR(info.st_mode)) return fsync(fd);
      ++file_syncs;
      if (!fail_next) return fsync(fd);
      // Only one sync fails; the one after it reaches the host again.
      fail_next = false;
      errno = EIO;
      return -1;
    });
    // EIO is a device fault, so the failing commit leaves by an exception. The commit step
    // swallows it and the sequence goes on.
    ThrowOnCritical();
    Handle handle = 0;
    ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    std::vector<Handle> others;
    for (const char* step = test.steps; *step != '\0'; ++step) {
      std::size_t done = 0;
      switch (*step) {
        case 'w': ASSERT_EQ(files_.Write(handle, "line\r\n", 6, done), 0); break;
        case 'x': ASSERT_EQ(files_.Write(handle, "", 0, done), 0); break;
        case 'c':
          try {
            files_.Commit(handle);
          } catch (const CriticalThrown&) {
          }
          break;
        case 'f': fail_next = true; break;
        // Once the descriptor has been given out, writes can happen that this object does not see,
        // so it can no longer take the file as unchanged.
        case 'd': ASSERT_GE(files_.HostDescriptor(handle), 0); break;
        case 'o': {
          Handle other = 0;
          ASSERT_EQ(OpenRead("C:\\CALLER", other), 0);
          // The second handle stays open until the sequence is over, so closing it cannot
          // influence the commits being counted.
          others.push_back(other);
          break;
        }
        case 'k': {
          Handle source = 0;
          ASSERT_EQ(OpenRead("C:\\SOURCE", source), 0);
          std::uint64_t copied = 0;
          ASSERT_EQ(files_.CopyFile(source, handle, copied), 0);
          others.push_back(source);
          break;
        }
      }
    }
    EXPECT_EQ(file_syncs, test.file_syncs);
    for (Handle other : others) EXPECT_EQ(files_.Close(other), 0);
    EXPECT_EQ(files_.Close(handle), 0);
    // The counting call refers to variables of this loop round, so it must be replaced before they
    // go out of scope.
    files_.SetSyncCall([](int fd) { return fsync(fd); });
  }
}

TEST(HostFilesDevices, TerminalNodesAreInvisibleAndAbsentDevicesAreNotReady) {
  // The no-controlling-terminal flag keeps the test process from taking the new terminal as its
  // own.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const std::string terminal = ptsname(master);
  // Splits the terminal's path at its last slash: a name like /dev/pts/3 gives the folder
  // /dev/pts, which becomes drive D:, and the node 3, which is a valid DOS name. The refusal is
  // then due to the kind of node and not to its name.
  const auto slash = terminal.rfind('/');
  sim::ScratchDirectory scratch;
  const posix::PosixDriveMap drives(scratch.path(), "C=" + scratch.path() + ";D=" + terminal.substr(0, slash), "");
  posix::PosixFiles files(drives);
  Handle handle = 0;
  // Device nodes in a drive's folder are not files for DOS.
  EXPECT_EQ(files.Open("D:\\" + terminal.substr(slash + 1), OpenAccess::kReadWrite, handle),
            dos_error::kFileNotFound);
  close(master);

  std::optional<CriticalError> seen;
  files.SetCriticalErrorHandler([&](const CriticalError& report) {
    seen = report;
    throw std::runtime_error("device error");
  });
  EXPECT_THROW(files.Open("C:\\PRN", OpenAccess::kWriteOnly, handle), std::runtime_error);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error, critical_error::kNotReady);
  // The printer is not a disk, so the report must not send the user looking for a drive problem.
  EXPECT_FALSE(seen->on_disk);
}

TEST(HostFilesDrives, RelativeNamesNeedACurrentDirectoryDosCanReport) {
  sim::ScratchDirectory scratch;
  // The starting folder's name does not fit the DOS form, so no current directory can be reported.
  // The two files have different contents and one name, and guessing at a directory could open the
  // wrong one.
  scratch.Write("bbs/Long Folder Name/CALLER", "below");
  scratch.Write("bbs/CALLER", "at the root");
  const posix::PosixDriveMap drives(scratch / "bbs/Long Folder Name", "D=" + scratch / "bbs", "");
  posix::PosixFiles files(drives);
  std::string directory;
  EXPECT_NE(files.CurrentDirectory(0, directory), 0);
  Handle handle = 0;
  EXPECT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  EXPECT_EQ(files.Open("D:CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  // A full path does not depend on the current directory and keeps working.
  ASSERT_EQ(files.Open("D:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  // Only mapped drives exist.
  EXPECT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  EXPECT_EQ(files.CurrentDirectory(3, directory), dos_error::kInvalidDrive);
  // The cause also carries a remedy, which has to name the setting that maps drives.
  EXPECT_NE(files.LastHostCause().remedy.find("LOPSHEAR_DRIVES"), std::string::npos);
}

// ---- a file replaced in two steps: a new file made beside it under a name
// DOS cannot see, then renamed over it, so that its name holds the old file
// or the whole new one at every moment, whatever ends the run

// The hidden files of a host folder, with their paths.
std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> found;
  // Looks at this one folder without going into the ones below it.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(posix::PosixFiles::kHiddenFilePrefix)) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Describes the entry itself, without following a link. If it cannot be read, the check fails and
// a zeroed structure is returned, so the caller goes on and may report further mismatches.
struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

class ReplacementTest : public ::testing::Test {
 protected:
  ReplacementTest() : drives_(scratch_.path(), "", ""), files_(drives_) {
    // The mixed-case spelling is deliberate input: tests name the file C:\PCB\CALLER, and a
    // replacement that landed under another spelling would be noticed.
    scratch_.Write("pcb/Caller", "old log\r\n");
  }
  // This runs before the members are destroyed, so the destructor of files_ is too late to help: a
  // test has to close or rename its hidden files itself. The count is not tied to one files
  // object.
  ~ReplacementTest() override { EXPECT_EQ(GuardedHiddenFiles(), 0); }

  std::string ReadAll(Handle handle) {
    std::string out;
    char buffer[512];
    std::size_t done = 0;
    do {
      EXPECT_EQ(files_.Read(handle, buffer, sizeof buffer, done), 0);
      out.append(buffer, done);
    } while (done > 0);
    return out;
  }
  // The assertions return only from this helper, so a test carries on after a failed write,
  // already marked as failed.
  void Write(Handle handle, const std::string& bytes) {
    std::size_t done = 0;
    ASSERT_EQ(files_.Write(handle, bytes.data(), bytes.size(), done), 0);
    ASSERT_EQ(done, bytes.size());
  }
  std::string Folder() const { return scratch_.File("pcb"); }
  std::string Log() const { return scratch_.File("pcb/Caller"); }
  // The one hidden file of the log's folder.
  std::string Hidden() {
    const std::vector<std::string> hidden = HiddenFiles(Folder());
    EXPECT_EQ(hidden.size(), 1u);
    return hidden.empty() ? std::string() : hidden.front();
  }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
};

TEST_F(ReplacementTest, TheNewFileIsInvisibleToDosAndHasTheOldFilesMode) {
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(Log().c_str(), mode), 0);
    Handle handle = 0;
    ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", handle), 0);
    const std::string hidden = Hidden();
    ASSERT_FALSE(hidden.empty());
    // The modes include group write, which a usual umask would take away from a newly made file,
    // so the mode has to be set explicitly after the file exists.
    EXPECT_EQ(StatOf(hidden).st_mode & 07777, mode);
    EXPECT_EQ(StatOf(hidden).st_size, 0);

    FindResult area;
    // Asks for everything a search can include, so the hidden file stays out because of its host
    // name and not because of an attribute.
    constexpr std::uint8_t kEverything = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
    ASSERT_EQ(files_.FindFirst("C:\\PCB\\*.*", kEverything, area), 0);
    EXPECT_EQ(area.name, "CALLER");
    EXPECT_EQ(files_.FindNext(area), dos_error::kNoMoreFiles);
    const std::string dos_name = std::filesystem::path(hidden).filename().string();
    Handle other = 0;
    // Giving the exact host name does not reach it either.
    EXPECT_NE(files_.Open("C:\\PCB\\" + dos_name, OpenAccess::kReadOnly, other), 0);

    // Closing without ReplaceWith abandons the new file: it is removed and the old log is left as
    // it was.
    EXPECT_EQ(files_.Close(handle), 0);
    EXPECT_TRUE(HiddenFiles(Folder()).empty());
    EXPECT_EQ(scratch_.Read("pcb/Caller"), "old log\r\n");
  }
}

TEST_F(ReplacementTest, AsRootTheNewFileGetsTheOldFilesOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  ASSERT_EQ(chown(Log().c_str(), 12345, 12345), 0);
  ASSERT_EQ(chmod(Log().c_str(), 02660), 0);  // a set-id bit, which chown would clear
  Handle handle = 0;
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", handle), 0);
  const struct stat info = StatOf(Hidden());
  EXPECT_EQ(info.st_uid, 12345u);
  EXPECT_EQ(info.st_gid, 12345u);
  EXPECT_EQ(info.st_mode & 07777, 02660u);
  EXPECT_EQ(files_.Close(handle), 0);
}

// A user who is not root keeps the log's group where they belong to it, so
// that a board that writes the log through its group still can. Played by
// a child that drops root for an ordinary user in the log's group.
TEST_F(ReplacementTest, AnOrdinaryUserGivesTheNewFileTheOldFilesGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become an ordinary user of a chosen group";
  constexpr uid_t kUser = 23456;
  constexpr gid_t kOwnGroup = 23456;
  constexpr gid_t kBoardGroup = 34567;
  // The child will no longer be root, so it needs these permissions to reach the folder and make a
  // file in it.
  ASSERT_EQ(chmod(scratch_.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(Folder().c_str(), 0777), 0);
  ASSERT_EQ(chown(Log().c_str(), kUser, kBoardGroup), 0);
  ASSERT_EQ(chmod(Log().c_str(), 0660), 0);
  const pid_t child = fork();
  if (child == 0) {
    const gid_t groups[] = {kBoardGroup};
    // The order matters: once the user has been changed, the process no longer has the right to
    // set its groups. The log's group is given as an extra one, so that it differs from the group
    // a new file would normally get from the process.
    if (setgroups(1, groups) != 0 || setgid(kOwnGroup) != 0 || setuid(kUser) != 0) _exit(10);
    posix::PosixFiles files(drives_);
    Handle handle = 0;
    if (files.CreateBeside("C:\\PCB\\CALLER", handle) != 0) _exit(11);
    const std::vector<std::string> hidden = HiddenFiles(Folder());
    if (hidden.size() != 1) _exit(12);
    struct stat info {};
    if (stat(hidden.front().c_str(), &info) != 0) _exit(13);
    if (info.st_gid != kBoardGroup) _exit(14);
    if ((info.st_mode & 07777) != 0660) _exit(15);
    // Leaves without running destructors or the test framework's own ending, which belong to the
    // parent. The exit code carries the result across.
    _exit(files.Close(handle) == 0 && HiddenFiles(Folder()).empty() ? 0 : 16);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 cannot become the user, 11 refused, 12 no hidden file, "
                                       "13 no status, 14 wrong group, 15 wrong mode, 16 left behind";
}

// An access ACL as Linux keeps it in system.posix_acl_access: a version,
// then (tag, permissions, id) entries. This one lets user 12345 read the log.
std::string AccessAcl() {
  // Writes the lowest byte first, whatever the order of the machine. The value 12345 is 0x3039, so
  // in 4 bytes it becomes 39 30 00 00.
  const auto little_endian = [](std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
  };
  struct Entry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNoId = 0xffffffff;
  // The kernel accepts entries only in this order, and requires a mask as soon as a single user is
  // named. With a mask present, the group part of the file's mode shows the mask, so this list
  // corresponds to mode 0640. The result is 4 bytes of version and five entries of 8 bytes, 44 in
  // all.
  const Entry entries[] = {
      {0x01, 6, kNoId},  // the owner: read and write
      {0x02, 4, 12345},  // user 12345: read
      {0x04, 4, kNoId},  // the group: read
      {0x10, 4, kNoId},  // the mask
      {0x20, 0, kNoId},  // others: nothing
  };
  std::string acl;
  little_endian(acl, 2, 4);
  for (const Entry& entry : entries) {
    little_endian(acl, entry.tag, 2);
    little_endian(acl, entry.permissions, 2);
    little_endian(acl, entry.id, 4);
  }
  return acl;
}

TEST_F(ReplacementTest, TheAclAndExtendedAttributesComeAlong) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"user.lopshear.note", "kept by the board"},
      {"system.posix_acl_access", AccessAcl()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scratch_.Write("pcb/Caller", "old log\r\n");
    // A file system may support neither user attributes nor ACLs. That says nothing about the
    // copy, so the case is passed over with a note.
    if (setxattr(Log().c_str(), c.name, c.value.data(), c.value.size(), 0) != 0) {
      std::cout << "skipped " << c.name << ": " << std::strerror(errno) << "\n";
      continue;
    }
    Handle handle = 0;
    ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", handle), 0);
    const std::string hidden = Hidden();
    std::string value(256, '\0');
    const ssize_t size = getxattr(hidden.c_str(), c.name, value.data(), value.size());
    // A missing attribute gives a negative size and so an empty string, which then fails the
    // comparison.
    value.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    EXPECT_TRUE(value == c.value) << "attribute of " << value.size() << " bytes";
    // Setting an ACL can change the mode bits, so the new file is compared with the log as it is
    // now and not with a fixed number.
    EXPECT_EQ(StatOf(hidden).st_mode & 07777, StatOf(Log()).st_mode & 07777);
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

// Making a file beside another is the first step of replacing it, so it is refused wherever
// deleting the old file would be. Each refusal has to come without a hidden file or a used handle
// remaining.
TEST_F(ReplacementTest, RefusalsAreDeletesAndLeaveNothingBehind) {
  scratch_.Write("pcb/READONLY", "kept");
  ASSERT_EQ(chmod((scratch_ / "pcb/READONLY").c_str(), 0444), 0);
  ASSERT_EQ(symlink(Log().c_str(), (scratch_ / "pcb/LINK").c_str()), 0);
  scratch_.MakeDirectory("pcb/SUB");
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"C:\\PCB\\NONE", dos_error::kFileNotFound}, {"C:\\NODIR\\CALLER", dos_error::kPathNotFound},
      {"C:\\PCB\\READONLY", dos_error::kAccessDenied}, {"C:\\PCB\\LINK", dos_error::kAccessDenied},
      {"C:\\PCB\\SUB", dos_error::kAccessDenied}, {"C:\\PCB\\NUL", dos_error::kAccessDenied},
  };
  for (const auto& c : cases) {
    Handle handle = 0;
    EXPECT_EQ(files_.CreateBeside(c.path, handle), c.error) << c.path;
  }
  EXPECT_TRUE(HiddenFiles(Folder()).empty());
  EXPECT_EQ(files_.OpenHandles(), 0u);
  EXPECT_EQ(scratch_.Read("pcb/READONLY"), "kept");
}

// The inner object goes out of scope with its handle still open and part of a log written. Its
// destructor has to remove the hidden file, since an unfinished log must not be left in the
// folder.
TEST_F(ReplacementTest, TheNewFileGoesWithTheObjectThatMadeIt) {
  {
    posix::PosixFiles files(drives_);
    Handle handle = 0;
    ASSERT_EQ(files.CreateBeside("C:\\PCB\\CALLER", handle), 0);
    std::size_t done = 0;
    ASSERT_EQ(files.Write(handle, "part of a new log", 17, done), 0);
    EXPECT_EQ(HiddenFiles(Folder()).size(), 1u);
  }
  EXPECT_TRUE(HiddenFiles(Folder()).empty());
  EXPECT_EQ(scratch_.Read("pcb/Caller"), "old log\r\n");
}

TEST_F(ReplacementTest, ReplaceWithPutsTheNewFileAtTheNameInOneStep) {
  ASSERT_EQ(chmod(Log().c_str(), 0640), 0);
  std::vector<bool> synced_folders;
  // Records for each sync whether it was of a folder, so both the number and the order of the
  // syncs can be checked.
  files_.SetSyncCall([&synced_folders](int fd) {
    struct stat info {};
    fstat(fd, &info);
    synced_folders.push_back(S_ISDIR(info.st_mode));
    return fsync(fd);
  });
  Handle old_log = 0;
  // The old file is kept open because ReplaceWith takes its handle to tell whether the name still
  // holds that same file.
  ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadOnly, old_log), 0);
  Handle new_log = 0;
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", new_log), 0);
  // Enough whole blocks that some are still gathered in the program when
  // the new file takes the name: they must be at the name all the same.
  std::string new_bytes;
  // Each piece is 510 letters and a line end, 512 bytes, which makes 153600 bytes in all. The
  // letter changes from block to block, so blocks that are lost or out of order show up.
  for (int block = 0; block < 300; ++block) {
    const std::string piece = std::string(510, static_cast<char>('a' + block % 26)) + "\r\n";
    Write(new_log, piece);
    new_bytes += piece;
  }
  ASSERT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", old_log), 0);
  EXPECT_TRUE(scratch_.Read("pcb/Caller") == new_bytes);  // spelled as before
  EXPECT_EQ(StatOf(Log()).st_mode & 07777, 0640u);
  EXPECT_TRUE(HiddenFiles(Folder()).empty());
  // The rename is committed with the file's next commit, after its data.
  EXPECT_TRUE(synced_folders.empty());
  ASSERT_EQ(files_.Commit(new_log), 0);
  // The data goes first. If the folder were synced before it, a crash in between could leave the
  // name pointing at a file whose contents had not reached the disk.
  EXPECT_EQ(synced_folders, (std::vector<bool>{false, true}));
  EXPECT_EQ(GuardedHiddenFiles(), 0);
  // The rename takes the name away from the old file but not its contents, which live on as long
  // as a handle is open.
  EXPECT_EQ(ReadAll(old_log), "old log\r\n");
  // A board that appends without a lock, now that the file has the name...
  {
    std::ofstream board(Log(), std::ios::binary | std::ios::app);
    board << "board\r\n";
  }
  // ...keeps its line: the handle writes on after it, and closing it keeps
  // the file.
  Write(new_log, "last\r\n");
  EXPECT_EQ(files_.Commit(new_log), 0);
  EXPECT_EQ(files_.Close(new_log), 0);
  EXPECT_EQ(files_.Close(old_log), 0);
  EXPECT_TRUE(scratch_.Read("pcb/Caller") == new_bytes + "board\r\nlast\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()),
                          std::filesystem::directory_iterator()), 1);
}

// A new file committed before its rename, with nothing written after it:
// the next commit still commits the folder that holds the rename, until a
// commit of it succeeds (a full disk at the first).
TEST_F(ReplacementTest, ARenameIsCommittedByTheNextCommitWithNothingWrittenSince) {
  std::vector<bool> synced_folders;
  bool fail_folder = true;
  // Fails the first sync of a folder with a full disk and lets all others through.
  files_.SetSyncCall([&](int fd) {
    struct stat info {};
    fstat(fd, &info);
    synced_folders.push_back(S_ISDIR(info.st_mode));
    if (!S_ISDIR(info.st_mode) || !fail_folder) return fsync(fd);
    fail_folder = false;
    errno = ENOSPC;
    return -1;
  });
  Handle old_log = 0;
  ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadOnly, old_log), 0);
  Handle new_log = 0;
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", new_log), 0);
  Write(new_log, "new log\r\n");
  ASSERT_EQ(files_.Commit(new_log), 0);
  ASSERT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", old_log), 0);
  // One entry, for the file's own data. The rename itself adds no sync.
  EXPECT_EQ(synced_folders, std::vector<bool>{false});
  // Nothing was written since the last commit, so the file is not synced again and the folder is
  // tried alone. That attempt fails, the next one succeeds, and the third commit finds nothing
  // left to do, which leaves two folder entries in the list.
  EXPECT_EQ(files_.Commit(new_log), dos_error::kDiskFull);
  EXPECT_EQ(files_.Commit(new_log), 0);
  EXPECT_EQ(files_.Commit(new_log), 0);
  EXPECT_EQ(synced_folders, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(files_.Close(new_log), 0);
  EXPECT_EQ(files_.Close(old_log), 0);
  EXPECT_EQ(scratch_.Read("pcb/Caller"), "new log\r\n");
}

// Another program has taken the log's name since the run opened it: the
// name keeps what that program put there, and the new file stays hidden
// until it is closed.
TEST_F(ReplacementTest, ANameThatNoLongerHoldsTheOldFileIsNotReplaced) {
  struct Case {
    const char* change;
    bool put_another_file;
  };
  for (const Case c : {Case{"another file renamed over the log", true}, Case{"the log removed", false}}) {
    SCOPED_TRACE(c.change);
    scratch_.Write("pcb/Caller", "old log\r\n");
    Handle old_log = 0;
    ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadOnly, old_log), 0);
    Handle new_log = 0;
    ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", new_log), 0);
    Write(new_log, "new log\r\n");
    if (c.put_another_file) {
      scratch_.Write("pcb/OTHER", "the board's own log\r\n");
      // The name now leads to a different inode, although it is spelled the same and is still an
      // ordinary file.
      ASSERT_EQ(rename((scratch_ / "pcb/OTHER").c_str(), Log().c_str()), 0);
    } else {
      ASSERT_EQ(unlink(Log().c_str()), 0);
    }
    // The same error is given when the name is empty. Putting the new file there would bring back
    // a log that another program has removed.
    EXPECT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", old_log), dos_error::kFileExists);
    EXPECT_NE(files_.LastHostCause().host_path.find("Caller"), std::string::npos);
    EXPECT_NE(files_.LastHostCause().reason.find("another program"), std::string::npos);
    if (c.put_another_file) {
      EXPECT_EQ(scratch_.Read("pcb/Caller"), "the board's own log\r\n");
    } else {
      EXPECT_FALSE(scratch_.Exists("pcb/Caller"));
    }
    // The refused replacement keeps the new file, so the caller can still decide what to do with
    // it until the handle is closed.
    EXPECT_EQ(HiddenFiles(Folder()).size(), 1u);
    EXPECT_EQ(files_.Close(new_log), 0);
    EXPECT_TRUE(HiddenFiles(Folder()).empty());
    EXPECT_EQ(ReadAll(old_log), "old log\r\n");
    EXPECT_EQ(files_.Close(old_log), 0);
  }
}

TEST_F(ReplacementTest, ReplaceWithTakesOnlyAFileThatIsStillHidden) {
  Handle old_log = 0;
  ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadOnly, old_log), 0);
  Handle new_log = 0;
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", new_log), 0);
  // This handle is open and valid but was not made by CreateBeside, so there is no hidden file to
  // move.
  EXPECT_EQ(files_.ReplaceWith(old_log, "C:\\PCB\\CALLER", old_log), dos_error::kInvalidHandle);
  EXPECT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", 19), dos_error::kInvalidHandle);
  ASSERT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", old_log), 0);
  // After the first replacement the file is at its proper name and counts as an ordinary one. That
  // is also why the close below does not remove it.
  EXPECT_EQ(files_.ReplaceWith(new_log, "C:\\PCB\\CALLER", old_log), dos_error::kInvalidHandle);
  EXPECT_EQ(files_.Close(new_log), 0);
  EXPECT_EQ(files_.Close(old_log), 0);
  EXPECT_TRUE(scratch_.Exists("pcb/Caller"));
}

// A run that a signal ends while its new file is hidden leaves no trace of
// it, and still dies of that signal (or does what the handler that was
// there before it does).
TEST_F(ReplacementTest, ASignalThatEndsTheRunRemovesTheHiddenFile) {
  enum class Before { kDefault, kHandler, kIgnored };
  struct Case {
    int signal_number;
    Before before;
  };
  const Case cases[] = {
      {SIGTERM, Before::kDefault}, {SIGHUP, Before::kDefault},   {SIGINT, Before::kDefault},
      {SIGABRT, Before::kDefault}, {SIGUSR1, Before::kHandler}, {SIGUSR2, Before::kIgnored},
  };
  constexpr int kHandlerExit = 42;
  constexpr int kGoneOn = 43;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal_number);
    const pid_t child = fork();
    if (child == 0) {
      // SIGABRT would otherwise write a core file when it ends the child.
      const struct rlimit no_core {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      // The earlier behaviour has to be in place before the hidden file is made, because the guard
      // takes over from whatever it finds at that time.
      if (c.before == Before::kHandler) signal(c.signal_number, [](int) { _exit(kHandlerExit); });
      if (c.before == Before::kIgnored) signal(c.signal_number, SIG_IGN);
      posix::PosixFiles files(drives_);
      Handle handle = 0;
      if (files.CreateBeside("C:\\PCB\\CALLER", handle) != 0) _exit(1);
      if (HiddenFiles(Folder()).size() != 1) _exit(2);
      // For the default cases the process ends here, after the guard has removed the file. A
      // handler that was there before is still run, and its exit code shows it.
      raise(c.signal_number);
      _exit(kGoneOn);  // without the destructor: the file stays
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    switch (c.before) {
      case Before::kDefault:
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) << status;
        EXPECT_TRUE(HiddenFiles(Folder()).empty());
        break;
      case Before::kHandler:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kHandlerExit) << status;
        EXPECT_TRUE(HiddenFiles(Folder()).empty());
        break;
      case Before::kIgnored:
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kGoneOn) << status;
        // An ignored signal does not end the run, so it must not cost the run its new file. The
        // child then leaves without cleaning up, and the parent removes the file for it.
        EXPECT_EQ(HiddenFiles(Folder()).size(), 1u);
        for (const std::string& hidden : HiddenFiles(Folder())) unlink(hidden.c_str());
        break;
    }
    EXPECT_EQ(scratch_.Read("pcb/Caller"), "old log\r\n");
  }
}

// A signal that comes the moment the hidden file exists, before it is
// recorded, waits until it is: the file is removed and the process still
// dies of the signal. The stand-in for mkostemp sends the signal itself.
TEST_F(ReplacementTest, ASignalRightAfterTheHiddenFileIsMadeRemovesIt) {
  for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    // The lambda below captures nothing, so the signal number reaches it through a static
    // variable, which the forked child inherits.
    static int pending_signal = 0;
    pending_signal = signal_number;
    const pid_t child = fork();
    if (child == 0) {
      // The six X characters are replaced in place by mkostemp to make an unused name.
      std::string hidden = Folder() + "/.lopshear-XXXXXX";
      const int fd = posix::MakeGuardedHiddenFile(hidden, 0, [](char* path_template, int flags) {
        const int made = mkostemp(path_template, flags);
        // If the signal were not held back here, the process would die with the file made but not
        // yet known to the guard, and it would stay in the folder.
        raise(pending_signal);
        return made;
      });
      _exit(fd < 0 ? 1 : 2);  // the signal did not end the process
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    const std::vector<std::string> left = HiddenFiles(Folder());
    EXPECT_TRUE(left.empty()) << left.size() << " left";
    // Clears anything left over so that one failed round does not spoil the next.
    for (const std::string& hidden : left) unlink(hidden.c_str());
  }
}

// Once no hidden file is pending, the signals are as they were.
TEST_F(ReplacementTest, TheSignalHandlersGoWithTheLastHiddenFile) {
  struct sigaction before {};
  // With no new action given, the call only reads the present one.
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
  Handle first = 0;
  Handle second = 0;
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", first), 0);
  ASSERT_EQ(files_.CreateBeside("C:\\PCB\\CALLER", second), 0);
  EXPECT_EQ(GuardedHiddenFiles(), 2);
  struct sigaction during {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &during), 0);
  // The guard's handler is recognised by this flag, which is compared again at the end to see that
  // the handler is gone.
  EXPECT_NE(during.sa_flags & SA_SIGINFO, 0);
  EXPECT_EQ(files_.Close(first), 0);
  // The handlers serve all hidden files together, so closing one of two must leave the other still
  // guarded.
  EXPECT_EQ(GuardedHiddenFiles(), 1);
  EXPECT_EQ(files_.Close(second), 0);
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

}  // namespace
}  // namespace lopshear::platform

// The read-ahead of files open for reading, on its own: small reads served
// from one host read, large ones straight from the file, what is still
// buffered.
namespace lopshear::posix {
namespace {

// The same repeating letters as in the tests above: the period of 23 makes a shift by a power of
// two visible.
std::string Pattern(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 23);
  return text;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  // To be called once in a test, since the destructor closes only the descriptor held last. A
  // failed open gives -1, on which the first read then fails.
  int OpenFile(const std::string& bytes) {
    scratch_.Write("F", bytes);
    fd_ = open(scratch_.File("F").c_str(), O_RDONLY | O_CLOEXEC);
    return fd_;
  }
  ~ReadAheadTest() override {
    if (fd_ >= 0) close(fd_);
  }
  // Moving by zero from the current place reports the position without changing it.
  off_t HostPosition() const { return lseek(fd_, 0, SEEK_CUR); }

  sim::ScratchDirectory scratch_;
  int fd_ = -1;
  ReadAhead ahead_;
};

TEST_F(ReadAheadTest, SmallReadsComeFromOneHostRead) {
  const std::string bytes = Pattern(100000);
  const int fd = OpenFile(bytes);
  std::string got(128, '\0');
  std::size_t done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), got.size(), done), 0);
  EXPECT_EQ(done, 128u);
  EXPECT_EQ(got, bytes.substr(0, 128));
  // The host was asked for a whole buffer; what is left of it waits.
  EXPECT_EQ(HostPosition(), static_cast<off_t>(ReadAhead::kBytes));
  EXPECT_EQ(ahead_.UnreadLength(), ReadAhead::kBytes - 128);
  // Looking at the unread bytes does not use them up; only Consume moves on. Taking 4 after the
  // first 128 makes the next read start at byte 132.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ahead_.Unread()), 4), bytes.substr(128, 4));
  ahead_.Consume(4);
  done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), 10, done), 0);
  EXPECT_EQ(got.substr(0, 10), bytes.substr(132, 10));
}

TEST_F(ReadAheadTest, AReadAcrossTheBufferAndTheEndOfTheFile) {
  const std::string bytes = Pattern(ReadAhead::kBytes * 2 + 300);
  const int fd = OpenFile(bytes);
  std::string got(10, '\0');
  std::size_t done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), got.size(), done), 0);
  // The rest of the buffer, then a read larger than the buffer goes
  // straight to the file, and the file ends before it is filled.
  std::string rest(bytes.size() + 1000, '\0');
  done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(rest.data()), rest.size(), done), 0);
  EXPECT_EQ(done, bytes.size() - 10);
  EXPECT_EQ(rest.substr(0, done), bytes.substr(10));
  done = 0;
  // At the end of the file a read succeeds with a count of zero, which is what the ReadAll helpers
  // above wait for.
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(rest.data()), 5, done), 0);
  EXPECT_EQ(done, 0u);
}

TEST_F(ReadAheadTest, AFailedHostReadBeforeAnyByteIsReported) {
  unsigned char buffer[16];
  std::size_t done = 0;
  // The plain errno comes back here, not a DOS error; this class knows nothing of DOS numbers.
  EXPECT_EQ(ahead_.Read(-1, buffer, sizeof buffer, done), EBADF);
  EXPECT_EQ(done, 0u);
}

}  // namespace
}  // namespace lopshear::posix
