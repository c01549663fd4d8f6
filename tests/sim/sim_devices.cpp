#include "tests/sim/sim_machine.h"

#include "platform/emulated_memory.h"

namespace lopshear::sim {

namespace di = platform::device_info;

void SimKeyboard::Type(platform::Key key) {
  keys_.push_back(Entry{key, false});
}

void SimKeyboard::Type(const std::string& characters) {
  for (char c : characters) Type(platform::Key{static_cast<std::uint8_t>(c), 0});
}

void SimKeyboard::Pause() {
  if (!keys_.empty()) keys_.back().pause_after = true;
}

bool SimKeyboard::KeyWaiting() { return !keys_.empty() && !at_pause_; }

// With the script used up there is no keyboard: the read gives Ctrl-Break.
platform::Key SimKeyboard::ReadKey() {
  at_pause_ = false;
  if (keys_.empty()) return platform::Key{0, 0};
  const Entry entry = keys_.front();
  keys_.pop_front();
  ++keys_read_;
  at_pause_ = entry.pause_after;
  return entry.key;
}

// Drops the keys of the current burst; the next burst is typed later.
void SimKeyboard::DiscardTypedAhead() {
  ++discards_;
  while (!at_pause_ && !keys_.empty()) {
    at_pause_ = keys_.front().pause_after;
    keys_.pop_front();
  }
  at_pause_ = true;
}

std::uint16_t SimStreams::DeviceInfo(platform::Handle handle) {
  constexpr std::uint16_t kDriveC = 2;
  if (handle == platform::kStdin)
    return stdin_console_ ? (di::kCharacterDevice | di::kConsoleInput) : kDriveC;
  return stdout_console_ ? (di::kCharacterDevice | di::kConsoleOutput) : kDriveC;
}

bool SimStreams::ReadByte(std::uint8_t& byte) {
  if (stdin_position_ >= stdin_.size()) return false;
  byte = static_cast<std::uint8_t>(stdin_[stdin_position_++]);
  return true;
}

bool SimStreams::InputWaiting() {
  if (stdin_position_ >= stdin_.size()) return false;
  for (const std::size_t pause : stdin_pauses_)
    if (pause == stdin_position_) return false;
  return true;
}

void SimStreams::WriteByte(std::uint8_t byte) {
  if (stdout_console_) {
    console_.push_back(static_cast<char>(byte));
    screen_.Teletype(byte);
  } else {
    stdout_.push_back(static_cast<char>(byte));
  }
}

// Without queued answers, memory behaves as on the hosts: a request for all
// of it is refused with the largest free size, every other one is granted.
int SimProcess::ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) {
  if (!resize_answers_.empty()) {
    const auto answer = resize_answers_.front();
    resize_answers_.pop_front();
    largest = answer.second;
    return answer.first;
  }
  return platform::ResizeEmulatedMemory(paragraphs, largest);
}

void SimProcess::QueueResizeAnswer(int error, std::uint32_t largest) {
  resize_answers_.emplace_back(error, largest);
}

int SimProcess::Execute(const std::string& program, const std::string& command_tail,
                        const std::vector<std::string>& environment) {
  executions_.push_back(Execution{program, command_tail, environment, break_check_});
  if (!execute_) return platform::dos_error::kFileNotFound;
  return execute_(program, command_tail, environment);
}

SimMachine::SimMachine(int width, int height, platform::Files& files)
    : screen_(width, height), streams_(screen_), faults_(files) {}

}  // namespace lopshear::sim
