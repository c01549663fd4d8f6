// A caller log across a year boundary, and what a trim of it must keep.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace lopshear::e2e {

inline std::string Pad(std::string text) {
  text.resize(62, ' ');
  return text;
}

struct LogEntry {
  std::string date;  // MM-DD-YY
  std::vector<std::string> details;
};

// A log of separator lines, date lines and detail lines, records padded to
// 62 characters, lines ended with CR LF.
inline std::string CallerLog(const std::vector<LogEntry>& entries) {
  std::string log;
  for (const LogEntry& entry : entries) {
    log += std::string(62, '*') + "\r\n";
    log += Pad(entry.date + " (10:15) TEST CALLER (SOMEWHERE, ST)") + "\r\n";
    for (const std::string& detail : entry.details) log += Pad("  " + detail) + "\r\n";
  }
  return log;
}

inline std::vector<LogEntry> YearBoundaryEntries() {
  return {{"11-30-92", {"Node 1   2400 bps", "Logoff (12 min used)"}},
          {"12-31-92", {"Node 2   9600 bps"}},
          {"01-01-93", {"Node 1   14400 bps", "(D) Downloaded: GARDEN.ZIP"}},
          {"03-15-93", {"Node 1   LOCAL bps"}},
          {"04-13-93", {"Node 2   2400 bps"}}};
}

// What the trim keeps: the records as they stand, padding included; the
// separator before the first date line is kept (the keep flag starts set),
// every other separator belongs to the entry before it.
inline std::string Trimmed(const std::vector<LogEntry>& entries, std::size_t first_kept) {
  std::string log = std::string(62, '*') + "\r\n";
  for (std::size_t i = first_kept; i < entries.size(); ++i) {
    log += Pad(entries[i].date + " (10:15) TEST CALLER (SOMEWHERE, ST)") + "\r\n";
    for (const std::string& detail : entries[i].details) log += Pad("  " + detail) + "\r\n";
    if (i + 1 < entries.size()) log += std::string(62, '*') + "\r\n";
  }
  return log;
}

// A log of many entries of 1993 whose lines carry no trailing blanks, so that
// a trim at 01-01-93 keeps every byte of it.
inline std::string LogKeptWhole(std::size_t entries) {
  std::string log;
  for (std::size_t i = 0; i < entries; ++i) {
    char date[16];
    std::snprintf(date, sizeof date, "%02zu-%02zu-93", 1 + i % 12, 1 + i % 28);
    log += std::string(date) + " (10:15) CALLER NUMBER " + std::to_string(i) + "\r\n";
    log += "  Node 1   2400 bps   Security 10\r\n  Logoff (12 min used)\r\n";
    log += std::string(62, '*') + "\r\n";
  }
  return log;
}

}  // namespace lopshear::e2e
