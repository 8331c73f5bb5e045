#pragma once

// A folder of small artwork files of every kind the runtime imports, made
// by the test itself: 8-bit and 16-bit RGBA PNGs with a transparent border,
// a JPEG, an RGB TIFF, a CMYK PSD, a one-page PDF, and a text file that is not an
// image. Sizes are tiny so that imports, previews and RIP runs stay fast.

#include <filesystem>
#include <string>
#include <vector>

namespace dtf::testing {

struct GeneratedArtwork {
  std::filesystem::path folder;
  std::filesystem::path png8;
  std::filesystem::path png16;
  std::filesystem::path jpeg;
  std::filesystem::path tiff;
  std::filesystem::path psd;
  std::filesystem::path pdf;
  std::filesystem::path not_an_image;

  // The image files (every file but the text file).
  std::vector<std::filesystem::path> images() const { return {png8, png16, jpeg, tiff, psd, pdf}; }
};

// Writes the files into `folder` (created when missing).
GeneratedArtwork write_generated_artwork(const std::filesystem::path& folder);

}  // namespace dtf::testing
