#include "host/posix/posix_lock_waiters.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace lopshear::posix {

namespace {

struct FileKey {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long long inode = 0;
  bool operator==(const FileKey&) const = default;
};

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(" \t", at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t", begin), line.size());
    words.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

template <typename Number>
bool ParseWhole(std::string_view text, int base, Number& number) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "fe:00:10952883": major and minor in hex, the inode in decimal.
std::optional<FileKey> ParseFileKey(std::string_view word) {
  const std::size_t first = word.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = word.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  FileKey key;
  if (!ParseWhole(word.substr(0, first), 16, key.major) ||
      !ParseWhole(word.substr(first + 1, second - first - 1), 16, key.minor) ||
      !ParseWhole(word.substr(second + 1), 10, key.inode)) {
    return std::nullopt;
  }
  return key;
}

// The kernel hands /proc/locks over a page at a time at most, ending a
// read before a line that does not fit. A read that leaves more than the
// longest line's room free therefore ended the listing, and the empty read
// that would say so (it costs as much as the first) is left out. Half a
// page is far more than a line takes, however deep its waiter is indented.
bool EndsTheListing(std::size_t got) {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return got < page / 2;
}

#ifdef F_SETLEASE
// Another program opening the file for writing while the lease is held
// breaks it with a SIGIO, which would end the run: ignored for that moment.
class LeaseBreaksIgnored {
 public:
  LeaseBreaksIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGIO, &ignore, &previous_);
  }
  ~LeaseBreaksIgnored() { sigaction(SIGIO, &previous_, nullptr); }
  LeaseBreaksIgnored(const LeaseBreaksIgnored&) = delete;
  LeaseBreaksIgnored& operator=(const LeaseBreaksIgnored&) = delete;

 private:
  struct sigaction previous_ {};
};
#endif

}  // namespace

// A line: "1: POSIX  ADVISORY  READ 8493 fe:00:10952883 0 EOF", a waiter's
// "1: -> POSIX  ADVISORY  WRITE 8534 fe:00:10952883 0 EOF" (indented further
// where it waits for another waiter).
LockWaiters LockWaitersIn(std::string_view locks_text, dev_t device, ino_t inode) {
  const FileKey wanted{major(device), minor(device), static_cast<unsigned long long>(inode)};
  bool listed = false;
  std::size_t at = 0;
  while (at < locks_text.size()) {
    const std::size_t end = std::min(locks_text.find('\n', at), locks_text.size());
    const std::vector<std::string_view> words = Words(locks_text.substr(at, end - at));
    at = end + 1;
    if (words.size() < 2) continue;
    const bool waiting = words[1] == "->";
    for (std::size_t i = waiting ? 2 : 1; i < words.size(); ++i) {
      const std::optional<FileKey> key = ParseFileKey(words[i]);
      if (!key) continue;
      if (*key != wanted) break;
      if (waiting) return LockWaiters::kSome;
      listed = true;
      break;
    }
  }
  return listed ? LockWaiters::kNone : LockWaiters::kUnknown;
}

LockWaiters LockWaitersOn(dev_t device, ino_t inode) {
  const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LockWaiters::kUnknown;
  std::string text;
  char piece[16 * 1024];
  for (;;) {
    const ssize_t n = read(fd, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return LockWaiters::kUnknown;
    }
    if (n == 0) break;
    text.append(piece, static_cast<std::size_t>(n));
    if (EndsTheListing(static_cast<std::size_t>(n))) break;
  }
  close(fd);
  return LockWaitersIn(text, device, inode);
}

// Refused with EAGAIN where the file is open for writing, EACCES for
// another owner's file without the right to lease it, EINVAL where leases
// are off or the file system has none.
LockWaiters LockWaitersByLease(int fd) {
#ifdef F_SETLEASE
  const LeaseBreaksIgnored ignored;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return LockWaiters::kUnknown;
  fcntl(fd, F_SETLEASE, F_UNLCK);
  return LockWaiters::kNone;
#else
  static_cast<void>(fd);
  return LockWaiters::kUnknown;
#endif
}

}  // namespace lopshear::posix
