// The search of the log's shape check for a line feed that no carriage
// return directly precedes. A log holds one line feed a record, so the
// bytes are looked at a block at a time instead of one search a line feed.
#pragma once

#include <cstddef>

namespace lopshear::backup {

// The offset of the first line feed of bytes[0, count) whose byte before
// is no carriage return, or count when there is none. byte_before is the
// byte before bytes[0] (anything but a carriage return at the file's start).
std::size_t FindBareLineFeed(const char* bytes, std::size_t count, char byte_before);

}  // namespace lopshear::backup
