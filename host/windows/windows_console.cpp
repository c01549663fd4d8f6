#include "host/windows/windows_console.h"

#include <atomic>
#include <exception>

namespace lopshear::windows {

namespace {

// The modes to put back, reachable from the control handler's thread and
// from a crash.
struct SavedModes {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  std::atomic<bool> held{false};
};

SavedModes saved;
std::atomic<bool> break_pressed{false};
std::atomic<bool> ctrl_c_pressed{false};
std::terminate_handler previous_terminate = nullptr;

void PutModesBack() {
  if (!saved.held.exchange(false)) return;
  SetConsoleMode(saved.input, saved.input_mode);
  if (saved.output != INVALID_HANDLE_VALUE) {
    SetConsoleMode(saved.output, saved.output_mode);
    SetConsoleCursorInfo(saved.output, &saved.cursor);
  }
}

void TakeModes() {
  constexpr DWORD kCooked = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                            ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE;
  SetConsoleMode(saved.input, (saved.input_mode & ~kCooked) | ENABLE_EXTENDED_FLAGS);
  saved.held = true;
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_BREAK_EVENT:
      break_pressed = true;
      return TRUE;
    case CTRL_C_EVENT:
      // With processed input off Ctrl-C comes as a key; where it is
      // signalled all the same (wine's console on a terminal), it is the
      // key. While a child runs it is the child's.
      if (saved.held) ctrl_c_pressed = true;
      return TRUE;
    default:
      // The console closes, the user logs off, the system shuts down. A
      // new log not yet in place is marked for deletion: it goes as the
      // process ends.
      PutModesBack();
      return FALSE;
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  PutModesBack();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnTerminate() {
  PutModesBack();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

WindowsConsole::WindowsConsole() {
  output_ = OpenConsole(L"CONOUT$");
  input_ = OpenConsole(L"CONIN$");
  DWORD mode = 0;
  if (output_ != INVALID_HANDLE_VALUE && !GetConsoleMode(output_, &mode)) {
    CloseHandle(output_);
    output_ = INVALID_HANDLE_VALUE;
  }
  if (input_ != INVALID_HANDLE_VALUE && !GetConsoleMode(input_, &mode)) {
    CloseHandle(input_);
    input_ = INVALID_HANDLE_VALUE;
  }
  SetConsoleCtrlHandler(OnControl, TRUE);
  if (input_ == INVALID_HANDLE_VALUE) return;
  saved.input = input_;
  saved.output = output_;
  GetConsoleMode(input_, &saved.input_mode);
  if (output_ != INVALID_HANDLE_VALUE) {
    GetConsoleMode(output_, &saved.output_mode);
    GetConsoleCursorInfo(output_, &saved.cursor);
  }
  SetUnhandledExceptionFilter(OnCrash);
  previous_terminate = std::set_terminate(OnTerminate);
  TakeModes();
}

WindowsConsole::~WindowsConsole() {
  PutModesBack();
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
  if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
}

void WindowsConsole::Suspend() { PutModesBack(); }

void WindowsConsole::Restore() { PutModesBack(); }

void WindowsConsole::Resume() {
  if (input_ != INVALID_HANDLE_VALUE) TakeModes();
}

bool WindowsConsole::TakeBreak() { return break_pressed.exchange(false); }

bool WindowsConsole::TakeCtrlC() { return ctrl_c_pressed.exchange(false); }

}  // namespace lopshear::windows
