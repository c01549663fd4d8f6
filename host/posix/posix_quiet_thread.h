// A host thread of the run that takes no signal: signals go to the run's
// own thread, whose handlers put the terminal back and remove what the run
// made.
#pragma once

#include <functional>
#include <thread>

namespace lopshear::posix {

// Starts work on a new thread with every signal blocked; throws
// std::system_error where no thread can be had.
std::thread StartQuietThread(std::function<void()> work);

}  // namespace lopshear::posix
