#pragma once

// Reads Photoshop documents (PSD, and PSB for large documents, as Adobe's
// Photoshop file format specification describes them): the merged image of
// an 8-bit CMYK or Multichannel document, its resolution and the names of
// its extra channels. Layers are never read; the layer and mask section is
// stepped over by seeking, so probing a multi-gigabyte PSB reads only its
// header and image resources.
//
// The reader keeps no state between calls; every failure is a
// std::runtime_error naming the file and the field that failed.

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/sources/image_types.h"

namespace dtf {

struct PsdImageData {
  ImageMeta meta;
  // width × height × samples_per_pixel, interleaved, top row first. Every
  // channel but the White one holds 255 minus the file's value.
  std::vector<std::uint8_t> pixels;
};

class PsdReader {
 public:
  static bool is_psd_file(const std::string& path);
  ImageMeta read_meta(const std::string& path) const;
  // The document's pixels are allocated only after its declared size is
  // checked against max_decoded_bytes (0: the default limit) and its image
  // data against what that size needs (raw: all of it; PackBits: at least
  // two bytes for every 128).
  PsdImageData read(const std::string& path, std::uint64_t max_decoded_bytes = 0) const;
};

}  // namespace dtf
