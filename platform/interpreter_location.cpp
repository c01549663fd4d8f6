/*
 * Finds the running program's folder by cutting the last component off its resolved path, then
 * tests folders relative to it for an executable command.com.
 */
#include "platform/interpreter_location.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace lopshear::platform {

namespace {

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/prog" gives "/", since cutting at slash 0 would leave an empty string.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool HoldsInterpreter(const std::string& directory) {
  // A command.com without execute permission for this user doesn't count.
  return access((directory + "/command.com").c_str(), X_OK) == 0;
}

}  // namespace

std::string ExecutableDirectory(const char* argv0) {
  std::vector<char> buffer(PATH_MAX);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink writes no terminating null, so n sets the string's length.
  if (n > 0) return DirectoryOf(std::string(buffer.data(), static_cast<std::size_t>(n)));
  if (argv0 != nullptr && realpath(argv0, buffer.data()) != nullptr) return DirectoryOf(buffer.data());
  return ".";
}

std::string InterpreterDirectory(const std::string& program_directory) {
  // A set but empty variable counts as unset; any other value is returned without looking for
  // command.com there.
  if (const char* configured = std::getenv("LOPSHEAR_COMMAND_DIR"); configured && *configured) {
    return configured;
  }
  const std::array<std::string, 2> candidates = {program_directory + "/../libexec/lopshear",
                                                 program_directory + "/command"};
  for (const std::string& candidate : candidates) {
    if (HoldsInterpreter(candidate)) return candidate;
  }
  return std::string();
}

}  // namespace lopshear::platform
