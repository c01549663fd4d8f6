/*
 * Builds the operator's line by appending the known parts of a cause to the report, then masking
 * control characters over the whole result.
 */
#include "fatal/reason_line.h"

#include "fatal/error_codes.h"

namespace lopshear::fatal {

namespace {

void ReplaceControlCharacters(std::string& text) {
  for (char& c : text) {
    // The cast to unsigned keeps bytes from 128 up, which a signed char would make negative, from
    // counting as below 32.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
}

}  // namespace

std::string ReasonLine(std::string_view report, const platform::HostCause& cause) {
  std::string line = "lopshear: ";
  line += report;
  bool told_cause = false;
  if (!cause.host_path.empty()) {
    line += ": '" + cause.host_path + "'";
    told_cause = true;
  }
  if (!cause.reason.empty()) {
    line += ": " + cause.reason;
    told_cause = true;
  }
  if (!cause.remedy.empty()) line += (told_cause ? "; " : ": ") + cause.remedy;
  ReplaceControlCharacters(line);
  return line;
}

platform::HostCause ShortFormCause(std::string_view text) {
  // The comparison is by exact wording, so a text changed in StartupChecks must change here too.
  if (text == "Requires DOS 2.10 or later")
    return {"", "the system reports a version below 2.10", ""};
  if (text == "Out of memory") return {"", "too little memory for the program's texts", ""};
  return {"", "the system's memory request failed unexpectedly",
          "run again; if it persists, report it"};
}

std::string ReportName(std::uint8_t code) {
  return std::string(MessageText(code)) + " (error " + std::to_string(code) + ")";
}

}  // namespace lopshear::fatal
