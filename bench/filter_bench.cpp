// Times the trimming filter's decisions alone: the lines of a caller log,
// held in memory with their trailing blanks removed, passed through a fresh
// filter ROUNDS times (default 21). Prints the lines, the date lines and the
// kept lines of one pass, and the median and fastest pass in nanoseconds per
// line and per date line. No file is read or written while timing.
//
//   filter_bench FILE CUTOFF [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "trim/trim_filter.h"
#include "trim/trim_right.h"

namespace {

using lopshear::trim::TrimFilter;

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    lines.push_back(lopshear::trim::TrimRight(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  return lines;
}

std::size_t KeptLines(const std::vector<std::string_view>& lines, std::string_view cutoff) {
  TrimFilter filter(cutoff);
  std::size_t kept = 0;
  for (const std::string_view line : lines) kept += filter.Admit(line) ? 1 : 0;
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FILE CUTOFF [ROUNDS]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (!file.good() && !file.eof()) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 2;
  }
  const int rounds = argc == 4 ? std::max(1, std::atoi(argv[3])) : 21;
  const std::vector<std::string_view> lines = SplitLines(text);
  const auto date_lines = static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), lopshear::trim::IsDateLine));

  std::vector<double> seconds;
  std::size_t kept = 0;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    kept = KeptLines(lines, argv[2]);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    seconds.push_back(taken.count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  const auto per = [](double s, std::size_t n) { return n == 0 ? 0.0 : s * 1e9 / n; };
  std::printf("lines %zu, date lines %zu, kept %zu\n", lines.size(), date_lines, kept);
  std::printf("ns per line: median %.2f, fastest %.2f\n", per(median, lines.size()),
              per(seconds.front(), lines.size()));
  std::printf("ns per date line: median %.2f, fastest %.2f\n", per(median, date_lines),
              per(seconds.front(), date_lines));
  return 0;
}
