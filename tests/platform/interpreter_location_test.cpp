/*
 * Checks how the folder holding command.com is found. One function turns two configured install
 * paths into a path relative to the program's folder; the other tries the LOPSHEAR_COMMAND_DIR
 * variable, then that relative folder, then a command folder beside the program, and gives an
 * empty string when none fits. The lookup tests build a scratch tree and control the variable
 * themselves.
 */
#include "host/posix/posix_interpreter_location.h"

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

// The result climbs from bindir to the common parent, goes down to libexecdir and adds lopshear:
// from /opt/bbs/tools/bin two steps up reach /opt/bbs, giving ../../libexec/lopshear. An absolute
// and a relative path share no known base, so that pair gives an empty string.
TEST(InterpreterLocation, InstalledFolderIsRelativeToTheProgramsFolder) {
  struct Case {
    const char* bindir;
    const char* libexecdir;
    const char* expected;
  };
  const Case cases[] = {
      {"/usr/bin", "/usr/libexec", "../libexec/lopshear"},
      {"/usr/bin", "/usr/lib", "../lib/lopshear"},
      {"/usr/local/bin", "/usr/local/lib/x86_64-linux-gnu", "../lib/x86_64-linux-gnu/lopshear"},
      {"/opt/bbs/tools/bin", "/opt/bbs/libexec", "../../libexec/lopshear"},
      {"/usr/bin", "/opt/lopshear", "../../opt/lopshear/lopshear"},
      {"/usr/bin/", "/usr//libexec/.", "../libexec/lopshear"},
      {"/usr/bin", "/usr/bin", "lopshear"},
      {"/usr/bin", "/usr/bin/helpers", "helpers/lopshear"},
      {"bin", "libexec", "../libexec/lopshear"},
      {"bin", "/usr/libexec", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstalledInterpreterDirectory(c.bindir, c.libexecdir), c.expected)
        << c.bindir << " and " << c.libexecdir;
  }
}

// A scratch install: root/usr/bin for the program, with command.com
// (executable or not) in the folders a case names.
class InterpreterLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value set on the machine running the tests would override every lookup, so it is put aside
    // here and restored in TearDown.
    if (const char* set = std::getenv("LOPSHEAR_COMMAND_DIR")) saved_ = set;
    unsetenv("LOPSHEAR_COMMAND_DIR");
    scratch_.MakeDirectory("usr/bin");
  }
  void TearDown() override {
    if (saved_) setenv("LOPSHEAR_COMMAND_DIR", saved_->c_str(), 1);
    else unsetenv("LOPSHEAR_COMMAND_DIR");
  }
  void Interpreter(const char* folder, mode_t mode = 0755) {
    const std::string name = std::string(folder) + "/command.com";
    scratch_.Write(name, "#!/bin/sh\n");
    ASSERT_EQ(chmod((scratch_ / name).c_str(), mode), 0);
  }
  std::string Bin() const { return scratch_ / "usr/bin"; }

  sim::ScratchDirectory scratch_;
  std::optional<std::string> saved_;
};

TEST_F(InterpreterLookup, InstalledFolderComesFirstThenTheBuildTree) {
  Interpreter("usr/lib/lopshear");
  Interpreter("usr/bin/command");
  EXPECT_EQ(InterpreterDirectory(Bin(), "../lib/lopshear"), Bin() + "/../lib/lopshear");
  // No libexec folder exists in this tree, so the search falls through to the build tree.
  EXPECT_EQ(InterpreterDirectory(Bin(), "../libexec/lopshear"), Bin() + "/command");
  EXPECT_EQ(InterpreterDirectory(Bin(), ""), Bin() + "/command");
}

TEST_F(InterpreterLookup, AFolderWithoutAnExecutableInterpreterIsPassedOver) {
  Interpreter("usr/lib/lopshear", 0644);
  // Folders normally carry execute bits too, so an execute check alone would accept this one.
  scratch_.MakeDirectory("usr/bin/command/command.com");  // a folder by that name
  EXPECT_EQ(InterpreterDirectory(Bin(), "../lib/lopshear"), "");
  Interpreter("usr/libexec/lopshear");
  EXPECT_EQ(InterpreterDirectory(Bin(), "../libexec/lopshear"), Bin() + "/../libexec/lopshear");
}

TEST_F(InterpreterLookup, TheEnvironmentOverridesEveryFolder) {
  Interpreter("usr/lib/lopshear");
  // This folder need not exist: its name is returned as given.
  setenv("LOPSHEAR_COMMAND_DIR", "/elsewhere", 1);
  EXPECT_EQ(InterpreterDirectory(Bin(), "../lib/lopshear"), "/elsewhere");
  setenv("LOPSHEAR_COMMAND_DIR", "", 1);  // set but empty: as if unset
  EXPECT_EQ(InterpreterDirectory(Bin(), "../lib/lopshear"), Bin() + "/../lib/lopshear");
}

}  // namespace
}  // namespace lopshear::platform
