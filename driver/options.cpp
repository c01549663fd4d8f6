/*
 * Turns the argument list into an Options value and builds the help, version and usage error
 * texts. ParseOptions hands the list to a short-lived OptionReader, whose Read walks it once:
 * options go to Take, other arguments are gathered as operands. A mistake goes through Fail, which
 * changes the action and so stops the walk. Finish comes last, while the action is still kRun,
 * because it needs the complete operand list to build the command tail.
 */
#include "driver/options.h"

#include <string_view>

#include "driver/answer_rules.h"
#include "driver/keep_days.h"
#include "driver/shell_words.h"

namespace lopshear::driver {

namespace {

// The longest --before value that reaches the date check: 255 characters pass, 256 are refused.
constexpr std::size_t kLongestAnswer = 255;

// A log path holds a backslash, so an argument without one that begins
// with a dash is taken for an option, known or not, never for a log path.
bool IsOption(std::string_view argument) {
  return argument.starts_with("-") && argument.find('\\') == std::string_view::npos;
}

// The short options stand for long ones; other single-dash words are none.
std::optional<std::string> LongFormOf(const std::string& argument) {
  // A long form comes back with its =value, if it has one; -h=x matches neither short form and
  // ends as an unknown option.
  if (argument.starts_with("--")) return argument;
  if (argument == "-h") return "--help";
  if (argument == "-V") return "--version";
  return std::nullopt;
}

bool HoldsControlCharacter(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and count as below 32; the cast
    // makes it 233.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return true;
  }
  return false;
}

// Why a --before value cannot answer the prompt, or nothing when it can.
std::optional<std::string> BadDate(const std::string& date, const trim::CalendarDate& today) {
  if (date.size() > kLongestAnswer || HoldsControlCharacter(date))
    return "--before: '" + date + "' is no date in the form MM-DD-YY";
  const CutOffAnswer answer = CutOffFromAnswer(date);
  // A blank text is refused even when it counts as well formed, so an accepted --before holds more
  // than blanks.
  if (!answer.well_formed || answer.text.find_first_not_of(' ') == std::string::npos)
    return "--before: '" + date + "' is no date in the form MM-DD-YY (month 01-12, day 01-31)";
  if (IsAfterToday(answer.text, today))
    return "--before: '" + date + "' is after today (" + DateText(today) +
           "); two-digit years 80-99 are 1980-1999, 00-79 are 2000-2079";
  return std::nullopt;
}

std::optional<int> DayCount(std::string_view text) {
  // At most five digits keep the sum below within int (99999 at most). Leading zeros count towards
  // the length: 00090 gives 90, 000090 is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int days = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    days = days * 10 + (c - '0');
  }
  // Stops the five-digit numbers above the limit: 36500 passes, 36501 does not.
  if (days > kMostKeepDays) return std::nullopt;
  return days;
}

// Reads one argument list, once. It refers to the caller's list and host terms, so both must
// outlive it, and a second Read would go on from the state the first one left.
class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& arguments, const trim::CalendarDate& today,
               const platform::HostTerms& terms)
      : arguments_(arguments), today_(today), terms_(terms) {}

  Options Read() {
    bool only_operands = false;
    // Help, version or a mistake ends the walk, so the first of them wins: --help ahead of a bad
    // option still shows the help.
    while (next_ < arguments_.size() && options_.action == Options::Action::kRun) {
      // next_ moves on before Take runs, so that NextValue finds the argument after the option.
      const std::string& argument = arguments_[next_++];
      if (only_operands || !IsOption(argument)) {
        operands_.push_back(argument);
      } else if (argument == "--") {
        only_operands = true;
        // Counts as an option although it sets nothing, so Finish builds the command tail from the
        // operands, which leave the -- out.
        any_option_ = true;
      } else {
        Take(argument);
      }
    }
    if (options_.action == Options::Action::kRun) Finish();
    return options_;
  }

 private:
  void Take(const std::string& given) {
    any_option_ = true;
    const std::optional<std::string> long_form = LongFormOf(given);
    if (!long_form) return Fail("unknown option '" + given + "'");
    const std::string& argument = *long_form;
    const std::size_t equals = argument.find('=');
    // --before=01-01-93 splits into --before and 01-01-93 at the first equals sign; without one,
    // substr(0, npos) takes the whole word.
    const std::string name = argument.substr(0, equals);
    std::optional<std::string> inline_value;
    if (equals != std::string::npos) inline_value = argument.substr(equals + 1);

    if (name == "--help" || name == "--version" || name == "--dry-run" || name == "--verbose") {
      if (inline_value) return Fail(name + " takes no value");
      if (name == "--help") options_.action = Options::Action::kHelp;
      if (name == "--version") options_.action = Options::Action::kVersion;
      if (name == "--dry-run") options_.dry_run = true;
      if (name == "--verbose") options_.verbose = true;
    } else if (name == "--before" || name == "--keep-days") {
      // An inline value wins, even an empty one as in --keep-days=. Otherwise the next argument is
      // used up whatever it looks like: --before --dry-run tries --dry-run as the date.
      const std::optional<std::string> value = inline_value ? inline_value : NextValue();
      if (!value) return Fail(name + " needs a value");
      // Both options set the one cut-off, so whichever comes second is refused, even with the same
      // value.
      if (options_.before || options_.keep_days)
        return Fail("--before and --keep-days may be given only once, and not together");
      if (name == "--before") return TakeBefore(*value);
      TakeKeepDays(*value);
    } else {
      Fail("unknown option '" + argument + "'");
    }
  }

  std::optional<std::string> NextValue() {
    if (next_ == arguments_.size()) return std::nullopt;
    return arguments_[next_++];
  }

  void TakeBefore(const std::string& date) {
    if (const auto error = BadDate(date, today_)) return Fail(*error);
    // Kept as typed, not as the text that CutOffFromAnswer made of it for the check.
    options_.before = date;
  }

  void TakeKeepDays(const std::string& value) {
    const std::optional<int> days = DayCount(value);
    // The 36500 is written out here and in HelpText, so both must change together with
    // kMostKeepDays.
    if (!days) return Fail("--keep-days: '" + value + "' is no number of days from 0 to 36500");
    options_.keep_days = days;
  }

  void Finish() {
    // Stands before the any_option_ test, so that two logs are refused on a command line without
    // options too.
    if (const auto error = SeveralLogs()) return Fail(*error);
    if (!any_option_) return;
    std::string tail;
    for (const std::string& operand : operands_) {
      // SeveralLogs has left at most one operand that is more than blanks, so joining can put
      // blanks around the path but cannot merge two paths.
      if (!tail.empty()) tail += ' ';
      tail += operand;
    }
    if (tail.find_first_not_of(' ') == std::string::npos)
      return Fail("the log path is missing, as in " + ShellExamplePath(terms_));
    options_.command_tail = tail + '\r';
  }

  // Two operands that are not blanks alone name two logs: the program
  // would take them for one path that the copy command cannot hold.
  std::optional<std::string> SeveralLogs() const {
    std::vector<std::string> logs;
    for (const std::string& operand : operands_) {
      if (operand.find_first_not_of(' ') != std::string::npos) logs.push_back(operand);
    }
    if (logs.size() < 2) return std::nullopt;
    // The message quotes the first two logs; the example command after it covers the whole list.
    return "one log per run: '" + logs[0] + "' and '" + logs[1] +
           "' are two log paths; run lopshear once for each log, as in: " +
           EachLogCommand(terms_, ShellPaths(terms_, logs));
  }

  void Fail(const std::string& error) {
    options_.action = Options::Action::kUsageError;
    options_.error = error;
  }

  const std::vector<std::string>& arguments_;
  const trim::CalendarDate today_;
  const platform::HostTerms& terms_;
  std::size_t next_ = 0;
  bool any_option_ = false;
  std::vector<std::string> operands_;
  Options options_;
};

}  // namespace

Options ParseOptions(const std::vector<std::string>& arguments, const trim::CalendarDate& today,
                     const platform::HostTerms& terms) {
  return OptionReader(arguments, today, terms).Read();
}

namespace {

// What the shell must do with a log path, in the help's words.
std::string PathNote(const platform::HostTerms& terms) {
  if (terms.quoting_advice.empty()) return "The log path is a DOS path, with its drive and backslashes.\n";
  return "The log path is a DOS path: quote it, so that the shell keeps its\n"
         "backslashes.\n";
}

std::string EnvironmentLines(const platform::HostTerms& terms) {
  std::string lines;
  for (const std::string& line : terms.help_environment) lines += line + "\n";
  return lines;
}

}  // namespace

std::string HelpText(const platform::HostTerms& terms) {
  const std::string example = ShellExamplePath(terms);
  // Adjacent literals join by themselves; a plus sign is needed where a std::string comes between
  // them.
  return "Usage: lopshear [OPTION]... " + ShellPath(terms, "DRIVE:\\PATH\\FILENAME") + "\n" +
         "Trims a caller log: backs it up to CALLER.BAK in its folder, asks for the\n"
         "cut-off date (MM-DD-YY) and rewrites the log without the entries dated\n"
         "before it. Without any argument it shows its usage screen.\n"
         "\n"
         "Example:\n"
         "  lopshear " + example + "\n" +
         "  lopshear --keep-days 90 " + example + "\n" +
         "\n"
         "Options:\n"
         "  --before DATE     answer the date prompt with DATE (MM-DD-YY)\n"
         "  --keep-days N     cut off at today's date less N days (0 to 36500)\n"
         "  --dry-run         read the log and tell what the cut-off would keep and\n"
         "                    drop; copy, remove and write nothing\n"
         "  --verbose         after the trim, one line on standard error with the\n"
         "                    entries and bytes kept and dropped\n"
         "  -h, --help        show this text\n"
         "  -V, --version     show the version\n"
         "\n" +
         PathNote(terms) +
         "\n"
         "Environment:\n" +
         EnvironmentLines(terms) +
         "\n"
         "Exit status: 0 done, 2 usage error, 130 break at the prompt, 1 start-up\n"
         "failure, otherwise the error code of the report.\n";
}

std::string VersionText() {
  return "lopshear 1.0\n"
         "Copyright 2026 the Lopshear developers; MIT licence, no warranty.\n";
}

std::string UsageErrorText(const std::string& error) {
  return "lopshear: " + error + "\nTry 'lopshear --help' for more information.\n";
}

}  // namespace lopshear::driver
