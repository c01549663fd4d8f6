// The end of a read started ahead (Files::StartRead) whose outcome no
// longer matters: its buffer may go only once the read has ended.
#pragma once

#include <cstddef>

#include "platform/machine.h"

namespace lopshear::backup {

// Finishes the read; its failure, a device failure included, is nobody's.
void FinishReadQuietly(platform::Files& files, platform::Handle handle, void* buffer,
                       std::size_t count);

}  // namespace lopshear::backup
