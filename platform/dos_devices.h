// DOS's character devices: the names that name a device in every folder,
// whatever extension follows them, and the device information word that
// IOCTL reports for a handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lopshear::platform {

// The device a DOS name stands for, in capitals ("NUL" for "nul.txt"):
// NUL, CON, AUX, PRN, COM1 to COM4, LPT1 to LPT3. Empty for any other name.
std::string DosDeviceName(std::string_view dos_name);

// The information word of a disk file on a drive (0 = A).
std::uint16_t DiskFileInfo(int drive);

// The information word of a character device with its console and null
// bits, and the raw-mode bit when it is set.
std::uint16_t CharacterDeviceInfo(std::uint16_t device_bits, bool raw_mode);

}  // namespace lopshear::platform
