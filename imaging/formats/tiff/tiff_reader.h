#pragma once

// Reads the first image of a TIFF or BigTIFF file as 8-bit interleaved
// samples, presented as the image is meant to be displayed: the Orientation
// tag is applied to sizes, resolution and pixels. One layout is accepted:
// 8-bit unsigned (or void) samples, chunky planar configuration, 1 to 64
// samples, photometric gray, RGB or Separated; everything else is refused at
// read_meta with a message naming the offending value.
//
// A reader is used by one thread at a time. Every failure is an exception
// (std::runtime_error for file content and requests, std::logic_error for use
// before open); partial output is never returned and the reader stays usable.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/sources/image_types.h"

namespace dtf {

class TiffReader {
 public:
  // Decoded tiles are 1024 × 1024 pixels.
  static constexpr std::uint32_t kBufferTileSize = 1024;

  TiffReader();
  ~TiffReader();
  TiffReader(const TiffReader&) = delete;
  TiffReader& operator=(const TiffReader&) = delete;

  // Whole-image reads (read, read_all, a transposed file's displayed copy,
  // Photoshop layer data) are refused when their result would exceed
  // max_decoded_bytes (0: the default limit); every pixel read is refused
  // when the file's strips or tiles hold too little data for what they
  // claim. Strips are decoded a scanline at a time and results grow as rows
  // decode, so a file that ends early costs what it held.
  void open(const std::string& path, std::uint64_t max_decoded_bytes = 0);
  void close();

  ImageMeta read_meta() const;
  // Refuses now, as the first pixel read would, a file whose strips or
  // tiles hold too little data for the pixels they claim.
  void require_data_for_claim();
  std::unique_ptr<ImageBuffer> read();
  std::vector<std::uint8_t> read_all();
  std::vector<std::uint8_t> read_rows(std::uint32_t first_row, std::uint32_t row_count);
  std::vector<std::uint8_t> read_sampled_rows(const std::vector<std::uint32_t>& rows);
  // The canvas rebuilt from Photoshop's private layer data (tag 37724) of a
  // plain RGB file whose flattened image has no alpha; false leaves rgba as
  // it was.
  bool read_photoshop_layer_rgba(const ImageMeta& meta, std::vector<std::uint8_t>& rgba);

  // True while the displayed image of a transposed file (orientations 5 to
  // 8) is held in memory: such a file is decoded whole once, on its first
  // row read, and later row reads are served from that copy.
  bool holds_oriented_image() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace dtf
