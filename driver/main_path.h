// The main path of a run with an argument: split the log path, back the log
// up, ask for the cut-off date, rebuild the log in one pass over the
// backup that also checks it, and let the new log take the log's place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/run_parts.h"
#include "trim/date_order.h"

namespace lopshear::driver {

// The places of the main sequence that an error report names.
struct CodePosition {
  std::uint16_t segment;
  std::uint16_t offset;
};
inline constexpr CodePosition kBannerPosition{0x1000, 0x0034};
inline constexpr CodePosition kSplitPosition{0x1000, 0x00A2};
inline constexpr CodePosition kBackUpPosition{0x1000, 0x0116};
inline constexpr CodePosition kCopyCheckPosition{0x1000, 0x0128};
inline constexpr CodePosition kPromptPosition{0x1000, 0x02C8};
inline constexpr CodePosition kRemovePosition{0x1000, 0x02E4};
inline constexpr CodePosition kTrimPosition{0x1000, 0x0312};
inline constexpr CodePosition kDryRunPosition{0x1000, 0x0340};
inline constexpr CodePosition kDryRunFolderPosition{0x1000, 0x0358};

// What the command line's options make of the main path.
struct RunChoices {
  // The answer to the prompt, taken as if it were piped in.
  std::optional<std::string> given_answer;
  // Only read the log and show what the cut-off would keep and drop.
  bool dry_run = false;
  // After the trim, one line on standard error with what it kept and dropped.
  bool verbose = false;
  // No cut-off may lie after this day.
  trim::CalendarDate today;
};

// Never returns: the trimming ends the run, or a stage fails.
[[noreturn]] void MainPath(RunParts& parts, const std::string& log_path, const RunChoices& choices);

}  // namespace lopshear::driver
