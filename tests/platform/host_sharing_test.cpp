// Files are shared as DOS shares them in compatibility mode: a file that
// another program holds locked is refused, and never emptied under it. A
// board that waits for the log gets its turn, and a folder is claimed by
// one run at a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_lock_waiters.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

// Another process holding the file open for writing, write-locked or not,
// until it is told to go.
class LockHolder {
 public:
  enum class Hold { kWriteLock, kOpenForWriting };

  explicit LockHolder(const std::string& path, Hold hold = Hold::kWriteLock) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release_), 0);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      const bool held = fd >= 0 && (hold == Hold::kOpenForWriting || fcntl(fd, F_SETLK, &lock) == 0);
      const char answer = held ? 'y' : 'n';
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
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t pid_ = -1;
  int release_[2];
};

// Whether another process could take a write lock on the file now (it lets
// go of it again at once).
bool AnotherProgramCanWriteLock(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(HostSharing, FileHeldByAnotherProgramIsASharingViolation) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "held by the board\r\n");
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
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
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
  Handle first = 0;
  Handle second = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kWriteOnly, first), 0);
  EXPECT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, second), 0);
  files.Close(second);
  files.Close(first);
}

std::string ReadAll(posix::PosixFiles& files, Handle handle) {
  std::string out;
  char buffer[512];
  std::size_t done = 0;
  do {
    EXPECT_EQ(files.Read(handle, buffer, sizeof buffer, done), 0);
    out.append(buffer, done);
  } while (done > 0);
  return out;
}

std::string OnlyHiddenFile(const std::string& folder) {
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(posix::PosixFiles::kHiddenFilePrefix)) {
      EXPECT_TRUE(found.empty()) << "two hidden files";
      found = entry.path().string();
    }
  }
  return found;
}

// The new log is the run's from the moment it exists until it is closed:
// no other program can lock it, hidden or at the log's name.
TEST(HostSharing, TheNewFileIsHeldAgainstOtherProgramsBeforeAndAfterItTakesTheName) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "old\r\n");
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
  Handle old_log = 0;
  Handle new_log = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, old_log), 0);
  ASSERT_EQ(files.CreateBeside("C:\\CALLER", new_log), 0);
  const std::string hidden = OnlyHiddenFile(scratch.path());
  ASSERT_FALSE(hidden.empty());
  EXPECT_FALSE(AnotherProgramCanWriteLock(hidden));
  ASSERT_EQ(files.ReplaceWith(new_log, "C:\\CALLER", old_log), 0);
  EXPECT_FALSE(AnotherProgramCanWriteLock(scratch.File("CALLER")));
  EXPECT_EQ(files.Close(new_log), 0);
  EXPECT_EQ(files.Close(old_log), 0);
  EXPECT_TRUE(AnotherProgramCanWriteLock(scratch.File("CALLER")));
}

// A board that waits for the log (as lockf waits) while the run holds it
// read-locked gets its turn inside LetWaitersIn, and the run has its lock
// back when the call returns.
TEST(HostSharing, LetWaitersInLetsAWaitingBoardAppendItsLine) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "first\r\n");
  const std::string log_path = scratch.File("CALLER");
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
  Handle log = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, log), 0);
  struct stat info {};
  ASSERT_EQ(stat(log_path.c_str(), &info), 0);
  const LockWaiters before = LockWaitersOn(info.st_dev, info.st_ino);
  if (before != LockWaiters::kUnknown) {
    EXPECT_EQ(before, LockWaiters::kNone);  // the run's own lock is listed
  }

  const pid_t board = fork();
  if (board == 0) {
    const int fd = open(log_path.c_str(), O_WRONLY | O_APPEND);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
    constexpr char kLine[] = "board\r\n";
    _exit(write(fd, kLine, sizeof kLine - 1) == sizeof kLine - 1 ? 0 : 1);
  }
  // Where the host tells, the call is made only once the board waits.
  bool waiting = before == LockWaiters::kUnknown;
  for (int tries = 0; tries < 1000 && !waiting; ++tries) {
    waiting = LockWaitersOn(info.st_dev, info.st_ino) == LockWaiters::kSome;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!waiting) {
    kill(board, SIGKILL);
    waitpid(board, nullptr, 0);
    FAIL() << "the board never waited for the lock";
  }

  EXPECT_EQ(files.LetWaitersIn(log), 0);
  EXPECT_EQ(ReadAll(files, log), "first\r\nboard\r\n");
  EXPECT_FALSE(AnotherProgramCanWriteLock(log_path));  // the run has its lock back
  EXPECT_EQ(files.LetWaitersIn(log), 0);               // nobody waits now
  EXPECT_FALSE(AnotherProgramCanWriteLock(log_path));
  // Closed before the board is waited for, so that a board that was never
  // let in gets on now and the test ends.
  EXPECT_EQ(files.Close(log), 0);
  int status = -1;
  waitpid(board, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(files.LetWaitersIn(log), dos_error::kInvalidHandle);
}

// ---- a read lease: nobody has the file open for writing, so nobody waits

volatile std::sig_atomic_t g_lease_breaks = 0;
void CountLeaseBreak(int) { g_lease_breaks = g_lease_breaks + 1; }

// Counts the SIGIO signals that arrive while it lives (a lease left held
// would send one when another program opens the file for writing).
class LeaseBreakCounter {
 public:
  LeaseBreakCounter() {
    g_lease_breaks = 0;
    struct sigaction count {};
    count.sa_handler = CountLeaseBreak;
    sigemptyset(&count.sa_mask);
    sigaction(SIGIO, &count, &previous_);
  }
  ~LeaseBreakCounter() { sigaction(SIGIO, &previous_, nullptr); }
  LeaseBreakCounter(const LeaseBreakCounter&) = delete;
  LeaseBreakCounter& operator=(const LeaseBreakCounter&) = delete;

  static bool StillInstalled() {
    struct sigaction now {};
    sigaction(SIGIO, nullptr, &now);
    return now.sa_handler == CountLeaseBreak;
  }

 private:
  struct sigaction previous_ {};
};

// Whether another process can open the file for writing at once: a lease
// still held makes a non-blocking open fail instead of waiting for it.
bool AnotherProgramCanOpenForWriting(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool LeasesAreOn() {
#ifdef F_SETLEASE
  const int fd = open("/proc/sys/fs/leases-enable", O_RDONLY);
  char on = '1';
  if (fd >= 0) {
    (void)!read(fd, &on, 1);
    close(fd);
  }
  return on != '0';
#else
  return false;
#endif
}

TEST(LockWaitersByLease, TellsNobodyWaitsOnlyWhileNobodyHasTheFileOpenForWriting) {
  if (!LeasesAreOn()) GTEST_SKIP() << "this host grants no leases";
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "log\r\n");
  const std::string path = scratch.File("CALLER");
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LeaseBreakCounter breaks;
  EXPECT_EQ(LockWaitersByLease(fd), LockWaiters::kNone);
  EXPECT_EQ(fcntl(fd, F_GETLEASE), F_UNLCK);
  EXPECT_TRUE(LeaseBreakCounter::StillInstalled());  // the run's own SIGIO action is back
  EXPECT_TRUE(AnotherProgramCanOpenForWriting(path));
  {
    LockHolder writer(path, LockHolder::Hold::kOpenForWriting);
    EXPECT_EQ(LockWaitersByLease(fd), LockWaiters::kUnknown);
  }
  EXPECT_EQ(LockWaitersByLease(fd), LockWaiters::kNone);
  close(fd);
  EXPECT_EQ(g_lease_breaks, 0);
}

// The run's lock is kept whether or not a board has the log open; the
// lease is given back, so that the board can open and lock it once the run
// lets go, and no signal reaches the run.
TEST(HostSharing, LetWaitersInKeepsTheLockWhenNobodyWaits) {
  sim::ScratchDirectory scratch;
  scratch.Write("CALLER", "first\r\n");
  const std::string log_path = scratch.File("CALLER");
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
  LeaseBreakCounter breaks;
  Handle log = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, log), 0);
  for (const bool board_has_it_open : {false, true}) {
    SCOPED_TRACE(board_has_it_open);
    std::unique_ptr<LockHolder> board;
    if (board_has_it_open) board = std::make_unique<LockHolder>(log_path, LockHolder::Hold::kOpenForWriting);
    EXPECT_EQ(files.LetWaitersIn(log), 0);
    EXPECT_FALSE(AnotherProgramCanWriteLock(log_path));
    EXPECT_TRUE(AnotherProgramCanOpenForWriting(log_path));
  }
  EXPECT_EQ(ReadAll(files, log), "first\r\n");
  EXPECT_EQ(files.Close(log), 0);
  EXPECT_TRUE(AnotherProgramCanWriteLock(log_path));
  EXPECT_EQ(g_lease_breaks, 0);
}

// ---- a folder claimed for one run at a time

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.insert(entry.path().string());
  return entries;
}

class FolderClaimTest : public ::testing::Test {
 protected:
  FolderClaimTest() : drives_(scratch_.path(), "", "") { scratch_.Write("pcb/CALLER", "log\r\n"); }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
};

TEST_F(FolderClaimTest, OneRunAtATimeHoldsAFolder) {
  scratch_.Write("other/CALLER", "log\r\n");
  auto first = std::make_unique<posix::PosixFiles>(drives_);
  posix::PosixFiles second(drives_);
  ASSERT_EQ(first->ClaimFolder("C:\\PCB\\CALLER"), 0);
  EXPECT_EQ(first->ClaimFolder("C:\\PCB\\CALLER.BAK"), 0);  // the same folder again
  EXPECT_EQ(second.ClaimFolder("C:\\PCB\\CALLER"), dos_error::kLockViolation);
  EXPECT_EQ(second.LastHostCause().host_path, scratch_.File("pcb"));
  EXPECT_NE(second.LastHostCause().reason.find("another run"), std::string::npos);
  EXPECT_FALSE(second.LastHostCause().remedy.empty());
  EXPECT_EQ(second.ClaimFolder("C:\\OTHER\\CALLER"), 0);
  first.reset();
  EXPECT_EQ(second.ClaimFolder("C:\\PCB\\CALLER"), 0);
}

// A dry run's look: it tells another run's claim, and takes none itself
// nor removes what an ended run left.
TEST_F(FolderClaimTest, ALookTellsAClaimAndTakesNothing) {
  scratch_.Write("pcb/.lopshear-abc123", "left by an ended run");
  posix::PosixFiles looker(drives_);
  EXPECT_EQ(looker.LookAtFolderClaim("C:\\PCB\\CALLER"), 0);
  EXPECT_TRUE(std::filesystem::exists(scratch_.File("pcb/.lopshear-abc123")));
  auto first = std::make_unique<posix::PosixFiles>(drives_);
  ASSERT_EQ(first->ClaimFolder("C:\\PCB\\CALLER"), 0);
  EXPECT_EQ(first->LookAtFolderClaim("C:\\PCB\\CALLER"), 0);  // its own claim
  EXPECT_EQ(looker.LookAtFolderClaim("C:\\PCB\\CALLER"), dos_error::kLockViolation);
  EXPECT_EQ(looker.LastHostCause().host_path, scratch_.File("pcb"));
  EXPECT_NE(looker.LastHostCause().reason.find("another run"), std::string::npos);
  first.reset();
  EXPECT_EQ(looker.LookAtFolderClaim("C:\\PCB\\CALLER"), 0);
  posix::PosixFiles next(drives_);
  EXPECT_EQ(next.ClaimFolder("C:\\PCB\\CALLER"), 0) << "the looks left no lock behind";
  EXPECT_EQ(looker.LookAtFolderClaim("C:\\NODIR\\CALLER"), dos_error::kPathNotFound);
}

TEST_F(FolderClaimTest, ALookTellsAFolderThisUserCannotWrite) {
  posix::PosixFiles files(drives_);
  const std::set<std::string> before = Entries(scratch_.File("pcb"));
  EXPECT_EQ(files.LookAtFolderWrite("C:\\PCB\\CALLER"), 0);
  EXPECT_EQ(Entries(scratch_.File("pcb")), before) << "the look makes no file";
  EXPECT_EQ(files.LookAtFolderWrite("C:\\NODIR\\CALLER"), dos_error::kPathNotFound);
  if (geteuid() == 0) return;  // root may write in any folder of a writable disk
  ASSERT_EQ(chmod(scratch_.File("pcb").c_str(), 0555), 0);
  EXPECT_EQ(files.LookAtFolderWrite("C:\\PCB\\CALLER"), dos_error::kAccessDenied);
  EXPECT_EQ(files.LastHostCause().host_path, scratch_.File("pcb"));
  EXPECT_FALSE(files.LastHostCause().reason.empty());
  chmod(scratch_.File("pcb").c_str(), 0755);
}

TEST_F(FolderClaimTest, AFolderThatCannotBeReachedIsNotClaimed) {
  posix::PosixFiles files(drives_);
  EXPECT_EQ(files.ClaimFolder("C:\\NODIR\\CALLER"), dos_error::kPathNotFound);
  // A missing log does not keep its folder from being claimed.
  EXPECT_EQ(files.ClaimFolder("C:\\PCB\\NONE"), 0);
}

TEST_F(FolderClaimTest, OnlyHiddenFilesThatNobodyHoldsAreRemoved) {
  const char* const kept[] = {
      "CALLER",           ".lopshear-abc12",  ".lopshear-abc1234", ".other-abc123",
      ".lopshear-ab.123", "lopshear-abc123",
  };
  for (const char* name : kept) scratch_.Write(std::string("pcb/") + name, "kept");
  scratch_.MakeDirectory("pcb/.lopshear-dir123");
  ASSERT_EQ(symlink(scratch_.File("pcb/CALLER").c_str(), scratch_.File("pcb/.lopshear-lnk123").c_str()), 0);
  scratch_.Write("pcb/.lopshear-abc123", "left by a killed run");
  scratch_.Write("pcb/.lopshear-HELD99", "a live run's new log");
  scratch_.Write("other/.lopshear-abc123", "in another folder");

  posix::PosixFiles files(drives_);
  const std::set<std::string> before = Entries(scratch_.File("pcb"));
  Handle own = 0;
  ASSERT_EQ(files.CreateBeside("C:\\PCB\\CALLER", own), 0);
  std::string own_path;
  for (const std::string& entry : Entries(scratch_.File("pcb"))) {
    if (!before.contains(entry)) own_path = entry;
  }
  ASSERT_FALSE(own_path.empty());
  {
    LockHolder live_run(scratch_.File("pcb/.lopshear-HELD99"));
    ASSERT_EQ(files.ClaimFolder("C:\\PCB\\CALLER"), 0);
  }
  EXPECT_FALSE(scratch_.Exists("pcb/.lopshear-abc123"));
  EXPECT_TRUE(scratch_.Exists("pcb/.lopshear-HELD99"));
  for (const char* name : kept) EXPECT_EQ(scratch_.Read(std::string("pcb/") + name), "kept") << name;
  EXPECT_TRUE(std::filesystem::is_directory(scratch_.File("pcb/.lopshear-dir123")));
  EXPECT_TRUE(std::filesystem::is_symlink(scratch_.File("pcb/.lopshear-lnk123")));
  EXPECT_TRUE(scratch_.Exists("other/.lopshear-abc123"));
  // This run's own hidden file is kept, and still held against others.
  EXPECT_TRUE(std::filesystem::exists(own_path));
  EXPECT_FALSE(AnotherProgramCanWriteLock(own_path));
  EXPECT_EQ(files.Close(own), 0);
  EXPECT_FALSE(std::filesystem::exists(own_path));
}

struct HiddenFileKind {
  const char* name;
  uid_t owner;
  mode_t mode;
  bool second_name;  // the file has another name beside this one
  bool removed;
};

// Only a hidden file that the program's runs make goes as a leftover: one
// of this user or of the log's owner, with no bit beyond read and write
// that the log lacks, and one name. Another's file of such a name stays.
TEST_F(FolderClaimTest, AHiddenFileThatNoRunMadeIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  constexpr uid_t kLogOwner = 23461;
  constexpr uid_t kSomeoneElse = 23462;
  const std::string log = scratch_.File("pcb/CALLER");
  ASSERT_EQ(chown(log.c_str(), kLogOwner, 23460), 0);
  ASSERT_EQ(chmod(log.c_str(), 0640), 0);
  const HiddenFileKind kinds[] = {
      {".lopshear-Own001", 0, 0600, false, true},           // as mkostemp makes it
      {".lopshear-Log002", kLogOwner, 0640, false, true},   // given the log's owner and bits
      {".lopshear-Cpy003", kLogOwner, 0644, false, true},   // read and write bits only
      {".lopshear-Usr004", kSomeoneElse, 0600, false, false},
      {".lopshear-Exe005", 0, 0700, false, false},
      {".lopshear-Set006", kLogOwner, 04640, false, false},
      {".lopshear-Lnk007", 0, 0600, true, false},
  };
  for (const HiddenFileKind& kind : kinds) {
    const std::string path = scratch_.File(std::string("pcb/") + kind.name);
    scratch_.Write(std::string("pcb/") + kind.name, "a hidden file");
    ASSERT_EQ(chown(path.c_str(), kind.owner, 23460), 0);
    ASSERT_EQ(chmod(path.c_str(), kind.mode), 0);
    if (kind.second_name) {
      ASSERT_EQ(link(path.c_str(), scratch_.File("other-name").c_str()), 0);
    }
  }
  posix::PosixFiles files(drives_);
  ASSERT_EQ(files.ClaimFolder("C:\\PCB\\CALLER"), 0);
  for (const HiddenFileKind& kind : kinds) {
    EXPECT_EQ(scratch_.Exists(std::string("pcb/") + kind.name), !kind.removed) << kind.name;
  }
  EXPECT_EQ(scratch_.Read("other-name"), "a hidden file");
}

// ---- the host's list of locks, on texts as Linux writes them

constexpr const char* kListing =
    "1: POSIX  ADVISORY  READ 8493 fe:00:10952883 0 EOF\n"
    "1: -> POSIX  ADVISORY  WRITE 8534 fe:00:10952883 0 EOF\n"
    "2: FLOCK  ADVISORY  WRITE 612 103:02:4711 0 EOF\n"
    "3: OFDLCK ADVISORY  READ -1 00:1a:77 0 EOF\n"
    "3:  -> OFDLCK ADVISORY  WRITE -1 00:1a:77 0 EOF\n"
    "3:   -> POSIX  ADVISORY  WRITE 901 00:1a:78 0 EOF\n"
    "4: POSIX  ADVISORY  WRITE 700 08:01:10952883 0 EOF";

TEST(LockWaiters, AWaiterIsFoundOnlyOnItsOwnFile) {
  struct Case {
    unsigned major_number;
    unsigned minor_number;
    ino_t inode;
    LockWaiters expected;
  };
  const Case cases[] = {
      {0xfe, 0x00, 10952883, LockWaiters::kSome},
      {0x103, 0x02, 4711, LockWaiters::kNone},     // locked, nobody waits
      {0x00, 0x1a, 77, LockWaiters::kSome},        // a waiter indented below another
      {0x08, 0x01, 10952883, LockWaiters::kNone},  // the same inode on another device
      {0x00, 0x1a, 78, LockWaiters::kSome},        // a waiter whose holder is not listed
      {0xfe, 0x00, 1095288, LockWaiters::kUnknown},
      {0xfe, 0x01, 10952883, LockWaiters::kUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inode);
    EXPECT_EQ(LockWaitersIn(kListing, makedev(c.major_number, c.minor_number), c.inode), c.expected);
  }
}

TEST(LockWaiters, AListingWithoutTheFileTellsNothing) {
  const dev_t device = makedev(0xfe, 0x00);
  for (const char* text : {"", "\n\n", "garbage\n1: ->\n1: -> POSIX fe:00:x 0 EOF\n",
                           "1: POSIX  ADVISORY  READ 8493 fe:00:10952884 0 EOF\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(LockWaitersIn(text, device, 10952883), LockWaiters::kUnknown);
  }
}

// The host's list read in pieces: with locks on many files it runs over
// several pages, and each file's lock is found wherever its line falls.
TEST(LockWaiters, EveryFileOfALongListingIsFound) {
  if (access("/proc/locks", R_OK) != 0) GTEST_SKIP() << "this host lists no locks";
  sim::ScratchDirectory scratch;
  constexpr int kFiles = 300;  // about 60 bytes a line: several pages
  std::vector<int> locked;
  for (int i = 0; i < kFiles; ++i) {
    const std::string path = scratch.File("LOCKED." + std::to_string(i));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    locked.push_back(fd);
  }
  // Other programs' locks come and go meanwhile (other tests run beside
  // this one), which can move a line across a piece's end between two
  // reads of the list: a file missed once is looked for again. A reading
  // of the first piece only misses the later files every time.
  for (const int fd : locked) {
    struct stat info {};
    ASSERT_EQ(fstat(fd, &info), 0);
    LockWaiters found = LockWaiters::kUnknown;
    for (int attempt = 0; attempt < 3 && found != LockWaiters::kNone; ++attempt)
      found = LockWaitersOn(info.st_dev, info.st_ino);
    EXPECT_EQ(found, LockWaiters::kNone) << "inode " << info.st_ino;
  }
  for (const int fd : locked) close(fd);
}

}  // namespace
}  // namespace lopshear::platform
