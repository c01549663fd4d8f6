/*
 * Turns a command tail into a file copy: the handler picks the words out of the tail and passes
 * two names to Copy, which moves the bytes in blocks. The handler keeps a reference to the file
 * services, so they must outlive it.
 */
#include "tests/sim/copying_interpreter.h"

#include <sstream>
#include <vector>

namespace lopshear::sim {

namespace {

void Copy(platform::Files& files, const std::string& source, const std::string& target) {
  platform::Handle in = 0;
  if (files.Open(source, platform::OpenAccess::kReadOnly, in) != 0) return;
  platform::Handle out = 0;
  if (files.Create(target, 0, out) != 0) {
    files.Close(in);
    return;
  }
  char buffer[4096];
  std::size_t got = 0;
  while (files.Read(in, buffer, sizeof buffer, got) == 0 && got > 0) {
    std::size_t put = 0;
    // A short or failed write ends the copy and leaves the target with the bytes stored so far.
    if (files.Write(out, buffer, got, put) != 0 || put != got) break;
  }
  files.Commit(out);
  files.Close(out);
  files.Close(in);
}

}  // namespace

SimProcess::ExecuteHandler CopyingInterpreter(platform::Files& files) {
  return [&files](const std::string&, const std::string& tail, const std::vector<std::string>&) {
    // The tail: length byte, text, carriage return.
    std::string text = tail.size() >= 2 ? tail.substr(1, tail.size() - 2) : "";
    std::istringstream words(text);
    std::string option, verb, source, target;
    // Words after the target, such as > nul, are left unread.
    words >> option >> verb >> source >> target;
    if (verb == "copy" || verb == "COPY") Copy(files, source, target);
    return 0;
  };
}

}  // namespace lopshear::sim
