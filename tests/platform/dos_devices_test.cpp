/*
 * Checks small DOS rules that need no real files: which names mean devices, how device information
 * words are put together, how emulated memory answers a resize, and how the spelling of a deleted
 * file is kept.
 */
#include "platform/dos_devices.h"

#include <gtest/gtest.h>

#include "platform/deleted_spellings.h"
#include "platform/dos.h"
#include "platform/emulated_memory.h"

namespace lopshear::platform {
namespace {

TEST(DosDevices, TheDeviceNamesWhateverTheExtension) {
  struct Case {
    const char* name;
    const char* device;
  };
  // Case and extension are ignored, but the rest must match in full, so CONFIG.SYS and XNUL are
  // ordinary names. The numbered ports end at COM4 and LPT3.
  const Case cases[] = {
      {"NUL", "NUL"},     {"nul", "NUL"},       {"NUL.TXT", "NUL"}, {"CON", "CON"},
      {"con.log", "CON"}, {"AUX", "AUX"},       {"PRN", "PRN"},     {"COM1", "COM1"},
      {"COM4", "COM4"},   {"LPT1", "LPT1"},     {"LPT3", "LPT3"},   {"COM5", ""},
      {"LPT4", ""},       {"NULL", ""},         {"CONFIG.SYS", ""}, {"CALLER", ""},
      {"XNUL", ""},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DosDeviceName(c.name), c.device) << c.name;
}

TEST(DosDevices, InformationWords) {
  EXPECT_EQ(DiskFileInfo(2), 0x0002);
  // The drive number fills the low bits: 25 is 0x19.
  EXPECT_EQ(DiskFileInfo(25), 0x0019);
  const std::uint16_t console =
      CharacterDeviceInfo(device_info::kConsoleInput | device_info::kConsoleOutput, false);
  // 0x80 marks a character device, and 0x01 and 0x02 add console input and output.
  EXPECT_EQ(console, 0x0083);
  EXPECT_TRUE(device_info::IsConsole(console, device_info::kConsoleOutput));
  // 0x80 for the device, 0x20 for raw mode and 0x04 for the null device.
  EXPECT_EQ(CharacterDeviceInfo(device_info::kNullDevice, true), 0x00A4);
  // A disk file's drive is no console bit.
  EXPECT_FALSE(device_info::IsConsole(DiskFileInfo(1), device_info::kConsoleInput));
}

TEST(EmulatedMemory, AllOfItIsRefusedWithTheLargestBlock) {
  std::uint32_t largest = 0;
  // The request exceeds what is free, so it fails but still reports the size that would succeed.
  // After a granted request, largest holds the granted size, as with 0x100 below.
  EXPECT_EQ(ResizeEmulatedMemory(0xFFFF, largest), dos_error::kInsufficientMemory);
  EXPECT_EQ(largest, kEmulatedFreeParagraphs);
  EXPECT_EQ(ResizeEmulatedMemory(kEmulatedFreeParagraphs, largest), dos_error::kNone);
  EXPECT_EQ(largest, kEmulatedFreeParagraphs);
  EXPECT_EQ(ResizeEmulatedMemory(0x100, largest), dos_error::kNone);
  EXPECT_EQ(largest, 0x100u);
}

TEST(DeletedSpellings, ANameDeletedAndMadeAgainKeepsItsSpelling) {
  DeletedSpellings spellings;
  EXPECT_EQ(spellings.ForNewFile("/bbs", "CALLER"), "CALLER");
  // The spelling is remembered per folder and DOS name, and a later one replaces it. A name with
  // nothing remembered comes back as it was given.
  spellings.Remember("/bbs", "caller");
  EXPECT_EQ(spellings.ForNewFile("/bbs", "CALLER"), "caller");
  EXPECT_EQ(spellings.ForNewFile("/other", "CALLER"), "CALLER");
  EXPECT_EQ(spellings.ForNewFile("/bbs", "CALLER.BAK"), "CALLER.BAK");
  spellings.Remember("/bbs", "Caller");
  EXPECT_EQ(spellings.ForNewFile("/bbs", "CALLER"), "Caller");
}

}  // namespace
}  // namespace lopshear::platform
