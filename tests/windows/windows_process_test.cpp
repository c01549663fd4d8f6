// Programs run through Execute: the system's interpreter with the command
// tail, the environment handed over with COPYCMD, the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/windows/windows_process.h"
#include "platform/dos_names.h"

namespace lopshear::windows {
namespace {

namespace dos_error = platform::dos_error;

// Lays the text out as a DOS command tail: a length byte, the text, a carriage return that the
// length leaves out. " /C exit 3" gives 10, its ten characters, then "\r". The length has one
// byte, so the text must stay below 256 characters.
std::string Tail(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text + "\r"; }

// Gives what follows "COMSPEC=", or an empty string when no entry starts with it. The match is
// case-sensitive, so it relies on Environment giving names in capitals.
std::string Comspec(const std::vector<std::string>& environment) {
  for (const auto& entry : environment) {
    if (entry.rfind("COMSPEC=", 0) == 0) return entry.substr(8);
  }
  return {};
}

TEST(WindowsProcess, EnvironmentNamesTheInterpreterInCapitals) {
  WindowsProcess process;
  const auto environment = process.Environment();
  const std::string comspec = Comspec(environment);
  EXPECT_TRUE(platform::DosUpper(comspec).ends_with("CMD.EXE")) << comspec;
  for (const auto& entry : environment) {
    const std::string name = entry.substr(0, entry.find('='));
    EXPECT_EQ(name, platform::DosUpper(name));
    // An entry that starts with '=' has an empty name, which passes the capitals check above, so
    // it needs this check of its own.
    EXPECT_NE(entry.front(), '=') << "the drives' folders are no DOS entries";
  }
}

// COPYCMD=/Y is added only when the environment holds no COPYCMD at all.
TEST(WindowsProcess, ChildGetsCopycmdWhenItHasNone) {
  WindowsProcess process;
  const auto entries = [](const std::wstring& block) {
    std::vector<std::wstring> list;
    // The block is a run of NUL-ended strings closed by an empty one. For "A=1\0\0" the walk takes
    // "A=1" at 0, moves to 4, finds a NUL and stops. Each entry must have its NUL: without one,
    // find gives npos, and npos + 1 puts the walk back at 0.
    for (std::size_t at = 0; at < block.size() && block[at] != L'\0'; at = block.find(L'\0', at) + 1) {
      list.push_back(block.substr(at, block.find(L'\0', at) - at));
    }
    return list;
  };
  const auto plain = entries(process.EnvironmentBlock({"PATH=C:\\DOS"}));
  EXPECT_NE(std::find(plain.begin(), plain.end(), L"COPYCMD=/Y"), plain.end());
  EXPECT_NE(std::find(plain.begin(), plain.end(), L"PATH=C:\\DOS"), plain.end());
  const auto own = entries(process.EnvironmentBlock({"COPYCMD=/-Y"}));
  // Whole entries are compared, so a block that held both the caller's setting and the added one
  // would fail here.
  EXPECT_EQ(std::find(own.begin(), own.end(), L"COPYCMD=/Y"), own.end());
  EXPECT_NE(std::find(own.begin(), own.end(), L"COPYCMD=/-Y"), own.end());
}

TEST(WindowsProcess, InterpreterRunsTheTailAndItsStatusIsKept) {
  WindowsProcess process;
  const auto environment = process.Environment();
  const std::string comspec = Comspec(environment);
  ASSERT_FALSE(comspec.empty());
  // Execute's own result tells whether the program ran; the status the program ended with is read
  // separately from last_exit_status.
  ASSERT_EQ(process.Execute(comspec, Tail(" /C exit 3"), environment), 0);
  EXPECT_EQ(process.last_exit_status(), 3);
  // The child sees COPYCMD=/Y that the run did not have to give.
  ASSERT_EQ(process.Execute(comspec, Tail(" /C if \"%COPYCMD%\"==\"/Y\" exit 7"), environment), 0);
  // 7 differs from the 3 of the first run, so a status left over from that run cannot pass.
  EXPECT_EQ(process.last_exit_status(), 7);
}

TEST(WindowsProcess, ProgramThatIsNotThere) {
  WindowsProcess process;
  // The folder exists here and only the file is missing; in the next call the folder is missing
  // too, which must give a different error.
  EXPECT_EQ(process.Execute("C:\\NOWHERE.COM", Tail(" /C exit"), process.Environment()),
            dos_error::kFileNotFound);
  EXPECT_EQ(process.Execute("C:\\NOFOLDER\\NOWHERE.COM", Tail(" /C exit"), process.Environment()),
            dos_error::kPathNotFound);
  EXPECT_FALSE(process.LastHostCause().reason.empty());
}

}  // namespace
}  // namespace lopshear::windows
