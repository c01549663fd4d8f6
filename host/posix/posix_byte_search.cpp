#include "host/posix/posix_byte_search.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "host/posix/posix_quiet_thread.h"

namespace lopshear::posix {

struct ByteSearch::Part {
  off_t begin = 0;
  off_t end = 0;
  Outcome outcome;
  bool ended_early = false;  // the file ended inside the part
  // The lowest part known to hold the value: later parts stop looking.
  std::atomic<std::size_t>* first_found = nullptr;
  std::size_t index = 0;
};

ByteSearch::ByteSearch(unsigned threads, std::size_t piece)
    : threads_(std::max(threads, 1u)),
      piece_(std::max<std::size_t>(piece, 1)),
      read_at_([](int fd, void* buffer, std::size_t count, off_t offset) {
        return pread(fd, buffer, count, offset);
      }) {}

unsigned ByteSearch::DefaultThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

ByteSearch::Outcome ByteSearch::Find(int fd, std::uint8_t value, off_t begin, off_t end) const {
  if (end <= begin) return {};
  const auto length = static_cast<std::uint64_t>(end - begin);
  const std::uint64_t most_parts = std::max<std::uint64_t>(length / piece_, 1);
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(threads_, most_parts));
  const std::uint64_t part_length = (length + count - 1) / count;

  std::atomic<std::size_t> first_found{count};
  std::vector<Part> parts(count);
  for (std::size_t i = 0; i < count; ++i) {
    parts[i].index = i;
    parts[i].first_found = &first_found;
    parts[i].begin = begin + static_cast<off_t>(std::min(length, i * part_length));
    parts[i].end = begin + static_cast<off_t>(std::min(length, (i + 1) * part_length));
  }
  // Parts 1 and on on threads of their own, part 0 (and any part whose
  // thread could not be had) here.
  std::vector<std::thread> helpers;
  std::size_t started = 1;
  for (; started < count; ++started) {
    try {
      Part& part = parts[started];
      helpers.push_back(StartQuietThread([this, fd, value, &part] {
        SearchPart(fd, value, part);
      }));
    } catch (const std::system_error&) {
      break;
    }
  }
  SearchPart(fd, value, parts[0]);
  for (std::size_t i = started; i < count; ++i) SearchPart(fd, value, parts[i]);
  for (std::thread& helper : helpers) helper.join();

  // The parts in order: the first find, unless a part before it failed or
  // the file ended inside it.
  for (const Part& part : parts) {
    if (part.outcome.found || part.outcome.error != 0 || part.ended_early) return part.outcome;
  }
  return {};
}

void ByteSearch::SearchPart(int fd, std::uint8_t value, Part& part) const {
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(piece_);
  off_t at = part.begin;
  while (at < part.end) {
    // A part before this one holds the value: this one's does not count.
    if (part.first_found->load() < part.index) return;
    const std::size_t want = static_cast<std::size_t>(std::min<off_t>(part.end - at, static_cast<off_t>(piece_)));
    const ssize_t got = read_at_(fd, buffer.get(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      part.outcome.error = errno;
      return;
    }
    if (got == 0) {
      part.ended_early = true;
      return;
    }
    if (const void* hit = std::memchr(buffer.get(), value, static_cast<std::size_t>(got))) {
      part.outcome.found = at + static_cast<off_t>(static_cast<const unsigned char*>(hit) - buffer.get());
      std::size_t lowest = part.first_found->load();
      while (part.index < lowest && !part.first_found->compare_exchange_weak(lowest, part.index)) {
      }
      return;
    }
    at += got;
  }
}

}  // namespace lopshear::posix
