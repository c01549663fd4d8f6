// The operator's line on standard error that follows a report: what went
// wrong, the host file concerned, the host's own reason, and what to do.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos.h"

namespace lopshear::fatal {

// "lopshear: " + the report, then each part of the cause that is known:
// lopshear: File not found (error 53): '/srv/bbs/CALLER': No such file or
// directory; check the log's path. Parts that are empty are left out;
// control characters show as '?', so the line stays one line.
std::string ReasonLine(std::string_view report, const platform::HostCause& cause);

// What a short-form report (start-up, memory) can tell the operator.
platform::HostCause ShortFormCause(std::string_view text);

// The report of an error code as the reason line names it: its message
// text and its number (the exit status).
std::string ReportName(std::uint8_t code);

}  // namespace lopshear::fatal
