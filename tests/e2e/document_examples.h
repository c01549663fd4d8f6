// The examples of program output that README.md and the manual page mark,
// each with the command line that gives it.
//
// In README.md a marker is an HTML comment on the line before a fenced
// block:
//   <!-- example of standard output, exit 0: echo 01-01-93 | lopshear 'C:\MAIN\CALLER' -->
// In doc/lopshear.1 it is a roff comment before a no-fill block (.nf to .fi):
//   .\" example of standard error, exit 97: lopshear --before 05-01-93 'C:\MAIN\CALLER'
// The command is a POSIX shell command line, run in the board's folder.
// Both also mark the steps that put the backup back after a trim, with the
// command of that trim, before their block:
//   <!-- restore steps after: echo 04-13-93 | lopshear 'C:\MAIN\CALLER' -->
//   .\" restore steps after: echo 04-13-93 | lopshear 'C:\MAIN\CALLER'
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lopshear::e2e {

struct DocumentExample {
  std::string document;  // relative to the source tree
  int line = 0;          // of the marker, from 1
  std::string stream;    // "standard output" or "standard error"
  int exit_status = -1;
  std::string command;
  std::string text;      // as a reader sees it, lines ended by LF
  int last_line = 0;     // the block's closing line, from 1
  std::string fault;     // what is wrong with a marker that cannot be read
};

// The marked examples of one document (README.md or a roff page).
std::vector<DocumentExample> ExamplesIn(const std::string& document, std::string_view contents);

// The marked restore steps of one document: the example's command is the
// trim they undo, its text the steps.
std::vector<DocumentExample> RestoreStepsIn(const std::string& document, std::string_view contents);

// A roff text line as the reader sees it: \- \e \(dq \(aq \& and \\ undone.
// A false result: an escape this reader does not know.
bool RoffTextLine(std::string_view line, std::string& text);

}  // namespace lopshear::e2e
