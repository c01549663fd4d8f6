/*
 * Builds path and command texts from the quote, example path and command template in HostTerms, so
 * that no shell's syntax is fixed here.
 */
#include "driver/shell_words.h"

namespace lopshear::driver {

namespace {

constexpr std::string_view kLogsPlace = "LOGS";

}  // namespace

std::string ShellPath(const platform::HostTerms& terms, std::string_view dos_path) {
  return terms.path_quote + std::string(dos_path) + terms.path_quote;
}

std::string ShellExamplePath(const platform::HostTerms& terms) {
  return ShellPath(terms, terms.example_path);
}

std::string ShellPaths(const platform::HostTerms& terms, const std::vector<std::string>& dos_paths) {
  std::string paths;
  for (const std::string& path : dos_paths) {
    if (!paths.empty()) paths += ' ';
    paths += ShellPath(terms, path);
  }
  return paths;
}

std::string EachLogCommand(const platform::HostTerms& terms, std::string_view logs) {
  std::string command = terms.each_log_command;
  // Only the first "LOGS" is replaced, and a template without it comes back unchanged. "run LOGS"
  // with 'C:\A' gives "run 'C:\A'".
  const std::size_t place = command.find(kLogsPlace);
  if (place != std::string::npos) command.replace(place, kLogsPlace.size(), logs);
  return command;
}

}  // namespace lopshear::driver
