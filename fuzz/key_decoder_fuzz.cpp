// Feeds arbitrary terminal input through the key decoder: in pieces of the
// sizes the first byte picks, with the input going quiet between some of
// them, UTF-8 on or off. The decoder must never crash or hold more than a
// short partial sequence, and every piece of input must come to an end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  lopshear::platform::KeyDecoder decoder((control & 1) != 0);
  const std::size_t piece = 1 + (control >> 1) % 8;
  std::size_t keys = 0;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t count = at + piece <= size ? piece : size - at;
    decoder.Feed(data + at, count);
    if ((data[at] & 0x40) != 0) decoder.InputQuiet();
    while (decoder.HasKey()) {
      decoder.TakeKey();
      ++keys;
    }
  }
  decoder.InputQuiet();
  while (decoder.HasKey()) {
    decoder.TakeKey();
    ++keys;
  }
  if (decoder.HasPartialInput()) std::abort();  // quiet input is always decided
  if (keys > size) std::abort();                // never more keys than bytes
  return 0;
}
