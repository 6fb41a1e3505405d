// Builds project configuration files for the host tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_reader.h"

namespace zv::test {

// The defaults describe a 640 x 480 project with the caption "demo"; tests change only the fields
// they check.
struct ConfigFields {
  int32_t width = 640;
  int32_t height = 480;
  uint32_t show = 1;
  uint8_t image_order[8] = {1, 2, 3, 0, 0, 0, 0, 0};
  uint8_t sound_order[4] = {1, 2, 0, 0};
  uint32_t threaded = 0;
  uint32_t debug = 0;
  uint32_t sound = 1;
  uint32_t resizable = 0;
  uint32_t frame = 1;
  std::string caption = "demo";
};

// The record is 78 fixed bytes followed by the caption: "ZVCF" at 0, the value 1 at 4, u32 fields
// from 16 to 56, the two order arrays at 28 and 36, and the caption length as a u16 at 76. Bytes
// that are not set stay zero.
inline std::vector<uint8_t> make_config(const ConfigFields& f) {
  std::vector<uint8_t> d(78 + f.caption.size(), 0);
  // copy_n copies exactly four bytes, so the terminating null of the literal is not written.
  std::copy_n("ZVCF", 4, d.begin());
  store_u32(&d[4], 1);
  store_u32(&d[16], static_cast<uint32_t>(f.width));
  store_u32(&d[20], static_cast<uint32_t>(f.height));
  store_u32(&d[24], f.show);
  std::copy_n(f.image_order, 8, d.begin() + 28);
  std::copy_n(f.sound_order, 4, d.begin() + 36);
  store_u32(&d[40], f.threaded);
  store_u32(&d[44], f.debug);
  store_u32(&d[48], f.sound);
  store_u32(&d[52], f.resizable);
  store_u32(&d[56], f.frame);
  store_u16(&d[76], static_cast<uint16_t>(f.caption.size()));
  std::copy(f.caption.begin(), f.caption.end(), d.begin() + 78);
  return d;
}

}  // namespace zv::test
