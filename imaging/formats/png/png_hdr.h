#pragma once

// HDR PNG content (cICP transfer 16, PQ / SMPTE ST 2084, or 18, HLG /
// ITU-R BT.2100) turned into relative linear light for the SDR colour path
// (1.0 = 100 cd/m²): coded values decoded to absolute light, the content's
// peak established (processed-colour provenance, a plausible declared cLLI,
// or a measurement of the whole file shared through a process-wide cache),
// and the content tone-mapped to 100 cd/m² with the ITU-R BT.2390 EETF
// applied to max(R, G, B). A declared cLLI maximum is enforced.

#include <png.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/png/png_colour_transform.h"

namespace dtf {

struct HdrSignal {
  bool hlg = false;
  std::uint32_t bit_depth = 8;
  std::array<double, 3> weights{};
  // Coded value to linear light: cd/m² for PQ, scene-linear 0..1 for HLG.
  std::vector<double> decode;
  double peak = 0.0;           // cd/m², the tone-mapping reference
  double declared_peak = 0.0;  // = peak when it came from an accepted cLLI, else 0
  std::vector<double> gain;    // per coded value; PQ with a peak above 100 only
};

// Thumbnail pixels sampled while a file is read for its peak.
struct ThumbnailSamples {
  const std::string& key;  // the expected read generation
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytes_per_pixel = 4;
  std::uint32_t rows_seen = 0;
  std::uint32_t rows_taken = 0;
  std::vector<std::size_t> columns;  // byte offsets into a source row
  std::vector<std::uint8_t> pixels;
};

// The in-memory provenance of a processed PNG: it keeps its HDR original's
// colour samples but not necessarily its brightest pixels, so it is
// tone-mapped with the original's peak.
struct PngDerivedColour {
  std::string source_generation;  // read generation of the original
  std::string generation;         // read generation of the processed file
  std::string path;               // lexically normal path of the processed file
  double hdr_reference = 0.0;     // the original's tone-mapping peak, cd/m²
};

// Builds the signal of an HDR file whose header was read (the range flag and
// chromaticities from its cICP). May read the whole file to measure its peak,
// filling `samples` on the way.
std::unique_ptr<HdrSignal> build_hdr_signal(png_structp png, png_infop info, const HdrMetadata& metadata,
                                            const Chromaticities& chromaticities, bool narrow_range,
                                            PngReadFile& file, ThumbnailSamples* samples);

// Relative linear light of one pixel's coded R, G, B.
void hdr_convert_pixel(const HdrSignal& signal, std::uint32_t r, std::uint32_t g, std::uint32_t b, float out[3]);
// Whether a visible pixel stays within the declared peak plus its allowance
// (0.0001 cd/m² and 0.51 quantisation steps).
bool hdr_pixel_within_declared_peak(const HdrSignal& signal, std::uint32_t r, std::uint32_t g, std::uint32_t b);
// BT.2390 EETF gain of linear light L (cd/m²) for content peak Lw, target
// 100 cd/m², black levels 0.
double eetf_gain(double light, double peak);

// One collection pass over the file for thumbnail samples, enforcing a
// declared peak on the way when `check` is given. Throws on failure.
void collect_hdr_samples(PngReadFile& file, const std::string& key, const HdrSignal& signal,
                         ThumbnailSamples& samples, const HdrSignal* check);

// The provenance registry: weak bindings from lexically normal paths to
// records; it never keeps a record alive.
std::shared_ptr<const PngDerivedColour> reference_for_path(const std::string& normal_path);
// Binds the record to the path and returns the record bound there: an equal
// live record already bound for the same file generation is kept and
// returned instead; a live one with other provenance for that generation
// throws. A record for another generation (the file was replaced), an
// expired one or none is replaced. Expired bindings are purged first.
std::shared_ptr<const PngDerivedColour> bind_png_derived_colour(const std::string& normal_path,
                                                                const std::shared_ptr<const PngDerivedColour>& record);

// Whole-file peak measurements run so far in this process (diagnostics).
std::uint64_t png_hdr_peak_measurements();

}  // namespace dtf
