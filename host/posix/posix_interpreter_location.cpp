/*
 * Finds the folder that holds command.com, starting from the folder of the running program. The
 * configured install folders are turned into a relative step by text alone, and that step is
 * applied to wherever the program now lies, so an installed tree can be moved as a whole. Each
 * candidate is checked on disk before it is chosen, while a folder named by the environment is
 * taken as it is.
 */
#include "host/posix/posix_interpreter_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

// The configured install folders (absolute); the build passes them in.
#ifndef LOPSHEAR_BINDIR
#define LOPSHEAR_BINDIR "/usr/local/bin"
#endif
#ifndef LOPSHEAR_LIBEXECDIR
#define LOPSHEAR_LIBEXECDIR "/usr/local/libexec"
#endif

namespace lopshear::posix {

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/prog" lies in "/", where the cut below would give an empty string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// An executable regular file command.com (a folder by that name is not one).
bool HoldsInterpreter(const std::string& directory) {
  const std::string program = directory + "/command.com";
  struct stat status {};
  return stat(program.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(program.c_str(), X_OK) == 0;
}

// "a/b/" and "a//b/." name the folder "a/b".
std::filesystem::path Folder(std::string_view path) {
  std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
  // Normalizing "a/b/" keeps the last slash as an empty file name, which parent_path drops; the
  // root "/" has no relative path and stays whole.
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

}  // namespace

std::string ExecutableDirectory(const char* argv0) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink writes no terminating null, so the length n ends the string.
  if (n > 0) return DirectoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
  if (argv0 != nullptr && realpath(argv0, buffer.data()) != nullptr) return DirectoryOf(buffer.data());
  return ".";
}

std::string InstalledInterpreterDirectory(std::string_view bindir, std::string_view libexecdir) {
  const std::filesystem::path from = Folder(bindir);
  const std::filesystem::path to = Folder(libexecdir);
  if (from.is_absolute() != to.is_absolute()) return std::string();
  const std::filesystem::path relative = to.lexically_relative(from);
  if (relative.empty()) return std::string();
  // Equal folders give ".", and normalizing turns "./lopshear" into "lopshear".
  return (relative / "lopshear").lexically_normal().generic_string();
}

std::string InterpreterDirectory(const std::string& program_directory, const std::string& installed) {
  // A variable set to an empty string counts as unset.
  if (const char* configured = std::getenv("LOPSHEAR_COMMAND_DIR"); configured && *configured) {
    return configured;
  }
  std::vector<std::string> candidates;
  if (!installed.empty()) candidates.push_back(program_directory + "/" + installed);
  candidates.push_back(program_directory + "/command");
  for (const std::string& candidate : candidates) {
    if (HoldsInterpreter(candidate)) return candidate;
  }
  return std::string();
}

std::string InterpreterDirectory(const std::string& program_directory) {
  static const std::string installed = InstalledInterpreterDirectory(LOPSHEAR_BINDIR, LOPSHEAR_LIBEXECDIR);
  return InterpreterDirectory(program_directory, installed);
}

}  // namespace lopshear::posix
