/*
 * Recognises device names and builds information words, where the character device bit decides
 * what the low bits mean.
 */
#include "platform/dos_devices.h"

#include "platform/dos.h"
#include "platform/dos_upper.h"

namespace lopshear::platform {

std::string DosDeviceName(std::string_view dos_name) {
  static constexpr std::string_view kDevices[] = {"NUL",  "CON",  "AUX",  "PRN",  "COM1", "COM2",
                                                  "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  // Only the text before the first dot counts: "lpt1.a.b" gives "LPT1". Without a dot, npos makes
  // substr take the whole name.
  const std::string base = DosUpper(dos_name.substr(0, dos_name.find('.')));
  for (std::string_view device : kDevices) {
    if (base == device) return base;
  }
  return {};
}

std::uint16_t DiskFileInfo(int drive) {
  return static_cast<std::uint16_t>(drive) & device_info::kDriveMask;
}

std::uint16_t CharacterDeviceInfo(std::uint16_t device_bits, bool raw_mode) {
  std::uint16_t info = device_info::kCharacterDevice | device_bits;
  if (raw_mode) info |= device_info::kRawMode;
  return info;
}

}  // namespace lopshear::platform
