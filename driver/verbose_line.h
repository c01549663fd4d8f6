// The line --verbose adds on standard error after a trim.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "trim/trim_log.h"

namespace lopshear::driver {

// "lopshear: kept 305 entries (24,010 bytes), dropped 76 entries (5,120
// bytes) before 01-01-93": the trim's own figures and the cut-off as a date
// (or, for a blank cut-off, that none was given).
std::string VerboseLine(const trim::CutOffFigures& figures, std::string_view cutoff_text);

// 24010 -> "24,010".
std::string WithThousands(std::uint64_t number);

}  // namespace lopshear::driver
