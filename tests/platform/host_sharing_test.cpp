// Files are shared as DOS shares them in compatibility mode: a file that
// another program holds locked is refused, and never emptied under it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/drive_map.h"
#include "platform/host_files.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

// Another process holding a write lock on the file until it is told to go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const char answer = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &answer, 1);
      char ignored;
      (void)!read(release_[0], &ignored, 1);
      _exit(0);
    }
    char answer = 0;
    EXPECT_EQ(read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    (void)!write(release_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
    close(release_[0]);
    close(release_[1]);
  }

 private:
  pid_t pid_ = -1;
  int release_[2];
};

TEST(HostSharing, FileHeldByAnotherProgramIsASharingViolation) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "held by the board\r\n");
  DriveMap drives(scratch.path(), "", "");
  HostFiles files(drives);
  {
    LockHolder board(scratch.File("CALLER"));
    for (OpenAccess access : {OpenAccess::kReadOnly, OpenAccess::kWriteOnly}) {
      Handle handle = 0;
      EXPECT_EQ(files.Open("C:\\CALLER", access, handle), dos_error::kAccessDenied);
      EXPECT_EQ(files.ExtendedError(), dos_error::kSharingViolation);
    }
    Handle handle = 0;
    EXPECT_EQ(files.Create("C:\\CALLER", 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(scratch.Read("CALLER"), "held by the board\r\n");
  }
  Handle handle = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST(HostSharing, OneProgramMayOpenAFileTwice) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "x");
  DriveMap drives(scratch.path(), "", "");
  HostFiles files(drives);
  Handle first = 0;
  Handle second = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kWriteOnly, first), 0);
  EXPECT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, second), 0);
  files.Close(second);
  files.Close(first);
}

}  // namespace
}  // namespace lopshear::platform
