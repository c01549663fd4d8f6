// What the interpreter takes from the host it runs on: the command tail,
// the DOS file services, and the copying of a file's data. Each host
// provides StartInterpreterHost (host/<host>/command/).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace lopshear::command {

class InterpreterHost {
 public:
  virtual ~InterpreterHost() = default;

  // The arguments after the program name joined by single blanks.
  virtual std::string CommandTail() = 0;
  virtual platform::Files& files() = 0;

  // Copies the rest of the file open on from into the one open on to;
  // commits nothing. done: the bytes copied; 39 when the disk fills, and
  // device errors go to the handler as a write's do. This one reads and
  // writes through the file services; a host that can copy inside itself
  // does so instead.
  virtual int CopyData(platform::Handle from, platform::Handle to, std::uint64_t& done);

  // Gives the file open on to the access of the one open on from: its
  // permission bits, and its owner and group where this user may set them,
  // so that a copy is never more exposed than its source. 0 when done, 5
  // (access denied) when the host refused. This one leaves the access as
  // the file system gives it.
  virtual int GiveAccessOf(platform::Handle from, platform::Handle to);
};

// The host of this process, set up from main's arguments; none when the
// host's settings cannot be taken (the interpreter then fails).
std::unique_ptr<InterpreterHost> StartInterpreterHost(int argc, char** argv);

}  // namespace lopshear::command
