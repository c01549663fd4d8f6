// The state letter of a host process as the kernel shows it ('T' stopped,
// 'S' sleeping, ...), for any process, not only a child; 0 when it is gone.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace lopshear::sim {

inline char ProcessState(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return 0;
  const std::string stat(buffer, static_cast<std::size_t>(got));
  const std::size_t name_end = stat.rfind(')');  // the state follows the name in parentheses
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : 0;
}

}  // namespace lopshear::sim
