// A machine around given files whose screen, keyboard and process do
// nothing, and whose standard streams are silent unless others are given.
// For the fuzzers and benchmarks, which exercise only the file layer and
// what is built on it; header-only so that they need no test library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace lopshear::sim {

class NoScreen : public platform::Screen {
 public:
  platform::ScreenMode Mode() override { return {}; }
  void SetMode(const platform::ScreenMode&) override {}
  platform::CursorPosition Cursor() override { return {}; }
  void SetCursor(platform::CursorPosition) override {}
  platform::CursorShape Shape() override { return platform::CursorShape::kUnderline; }
  void SetShape(platform::CursorShape) override {}
  void ScrollUp(int, int, int, std::uint8_t) override {}
  void WriteCells(int, int, const std::uint8_t*, std::size_t, std::uint8_t) override {}
  std::uint8_t AttributeAt(int, int) override { return 7; }
  void Beep() override {}
};

class NoKeyboard : public platform::Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  platform::Key ReadKey() override { return {}; }
  void DiscardTypedAhead() override {}
};

// Standard input is empty and standard output, a file on drive C:, takes
// every byte and keeps none.
class SilentStreams : public platform::StandardStreams {
 public:
  std::uint16_t DeviceInfo(platform::Handle) override { return 2; }
  bool ReadByte(std::uint8_t&) override { return false; }
  void WriteByte(std::uint8_t) override {}
};

// A program started with no arguments and no environment, that gets all the
// memory it asks for and finds no program to run.
class FixedProcess : public platform::Process {
 public:
  std::string CommandTail() override { return "\r"; }
  std::vector<std::string> Environment() override { return {}; }
  platform::DosVersion Version() override { return {6, 22}; }
  std::uint32_t DataAreaBytes() override { return 65536; }
  int ResizeMemory(std::uint32_t paragraphs, std::uint32_t& largest) override {
    largest = paragraphs;
    return 0;
  }
  bool BreakCheck() override { return false; }
  void SetBreakCheck(bool) override {}
  int Execute(const std::string&, const std::string&, const std::vector<std::string>&) override {
    return platform::dos_error::kFileNotFound;
  }
  int ReturnCode() override { return 0; }
};

class StandInMachine : public platform::Machine {
 public:
  explicit StandInMachine(platform::Files& files) : files_(files), streams_(silent_streams_) {}
  StandInMachine(platform::Files& files, platform::StandardStreams& streams)
      : files_(files), streams_(streams) {}

  platform::Files& files() override { return files_; }
  platform::Screen& screen() override { return screen_; }
  platform::Keyboard& keyboard() override { return keyboard_; }
  platform::StandardStreams& streams() override { return streams_; }
  platform::Process& process() override { return process_; }

 private:
  platform::Files& files_;
  NoScreen screen_;
  NoKeyboard keyboard_;
  SilentStreams silent_streams_;
  platform::StandardStreams& streams_;
  FixedProcess process_;
};

}  // namespace lopshear::sim
