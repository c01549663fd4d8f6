// Logs for the runs that check that the log is whole at every moment: the
// trim at 01-01-93 drops the first entries, so that the old log and the new
// one differ, and what each run left in the log's folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/background_run.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/e2e/pty_session.h"

namespace lopshear::e2e {

inline bool StartsWith(const std::string& whole, const std::string& part) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

struct LogAndTrim {
  std::string log;
  std::string trimmed;  // what a trim at 01-01-93 makes of it
};

// Entries of 1992 that the trim drops, then kept entries of 1993 that it
// keeps byte for byte.
inline LogAndTrim LogWithEntriesToDrop(std::size_t dropped, std::size_t kept) {
  std::string old_part;
  for (std::size_t i = 0; i < dropped; ++i) {
    old_part += "12-01-92 (09:00) EARLIER CALLER " + std::to_string(i) + "\r\n";
    old_part += "  Node 2   9600 bps\r\n" + std::string(62, '*') + "\r\n";
  }
  const std::string kept_part = LogKeptWhole(kept);
  return {old_part + kept_part, kept_part};
}

// Board entries of 1993, which every trim at 01-01-93 keeps.
inline std::vector<std::string> BoardEntries(const std::string& tag, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i)
    lines.push_back("12-31-93 (23:59) BOARD ENTRY " + tag + "-" + std::to_string(i) + "\r\n");
  return lines;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line;
  return all;
}

// The run has begun its new log: a hidden file beside the log once the
// copy, which writes beside its target under such a name too, has put the
// backup in place. For a folder that held no backup before the run.
inline bool NewLogBegun(const ScratchDirectory& folder) {
  return folder.Exists("CALLER.BAK") && !HiddenFiles(folder.path()).empty();
}

// No new log of a run is left in the folder.
inline void ExpectNoHiddenFile(const std::string& folder) {
  const std::vector<std::string> hidden = HiddenFiles(folder);
  EXPECT_TRUE(hidden.empty()) << hidden.size() << " left, the first " << (hidden.empty() ? "" : hidden.front());
}
inline void ExpectNoHiddenFile(const ScratchDirectory& folder) { ExpectNoHiddenFile(folder.path()); }

// Whole logs are compared with EXPECT_TRUE: a diff of megabytes takes
// minutes to print.
inline void ExpectFileIs(const ScratchDirectory& folder, const char* name, const std::string& bytes,
                         const char* what) {
  const std::string now = folder.Read(name);
  EXPECT_TRUE(now == bytes) << name << " is not " << what << ": " << now.size() << " bytes, not "
                            << bytes.size();
}

}  // namespace lopshear::e2e
