// The operator's lines on the host's standard error (descriptor 2). They
// explain a report that went to standard output, so they are written only
// where they are seen apart from it: not to the controlling terminal, which
// shows the report already, and not into the file that standard output
// goes to, whose bytes must stay as the run writes them.
#pragma once

#include <string_view>

namespace lopshear::posix {

// Whether lines on error_fd are seen apart from output_fd.
bool ErrorStreamIsSeparate(int error_fd, int output_fd);

// Writes the line and a line feed to descriptor 2 when it is separate from
// output_fd. Write errors are ignored.
void WriteOperatorLine(int output_fd, std::string_view line);

}  // namespace lopshear::posix
