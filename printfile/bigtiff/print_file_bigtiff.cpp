#include "printfile/bigtiff/print_file_bigtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/files/file_ops.h"
#include "printfile/analysis/conversion_analysis_internal.h"
#include "printfile/bigtiff/export_channel_rules_internal.h"
#include "printfile/bigtiff/file_identity_internal.h"
#include "printfile/bigtiff/spot_channel_resources_internal.h"
#include "printfile/bigtiff/stats_sidecar_internal.h"
#include "rip/export/export_temp_file.h"

namespace dtf {
namespace {

using namespace print_file_export;

constexpr std::uint32_t kRowsPerStrip = 64;
constexpr ttag_t kPhotoshopTag = 34377;
// InkNames carries its byte length in libtiff's 16-bit count: a longer list
// would wrap and be written corrupt.
constexpr std::size_t kMaxInkNamesBytes = 65535;

// Frees libtiff's state without closing the descriptor, which belongs to
// the exclusive temporary file.
struct TiffCleanupDeleter {
  void operator()(TIFF* tif) const {
    if (tif != nullptr) TIFFCleanup(tif);
  }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCleanupDeleter>;

struct IndexedChannel {
  PrintFileExportChannel channel;
  std::uint64_t position = 0;
};

struct ExportPlane {
  std::uint64_t offset = 0;  // the channel's packed row inside a row cycle
  std::array<std::uint8_t, 4> levels{};
};

struct OutputSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t restored_height = 0;  // C: the aspect-restored source height
};

std::uint32_t round_half_away(double value) { return static_cast<std::uint32_t>(std::round(value)); }

// Process inks print more with a higher value; a spot channel follows the
// editors' convention that 0 is full ink.
std::array<std::uint8_t, 4> levels_for(const PrintFileExportChannel& channel) {
  if (process_rank_for_name(channel.name) < kRankOther) return {0, 85, 170, 255};
  return {255, 170, 85, 0};
}

bool calculate_output_dimensions(const PrintFileConversionAnalysis& a, bool restore, std::uint32_t resize_width,
                                 OutputSize& out, std::string& error) {
  const std::uint32_t w = a.width, h = a.height, x = a.x_dpi, y = a.y_dpi;
  std::uint32_t base = w;
  if (restore && x > y && y != 0 && w != 0 && a.tavik_prn) {
    base = round_half_away(static_cast<double>(y) / x * w);
    if (base == 0) base = 1;
    if (base > w) base = w;
  }
  if (resize_width > base) {
    error = "resize width cannot exceed source width";
    return false;
  }
  const std::uint32_t width = resize_width != 0 ? resize_width : base;
  std::uint32_t restored = h;
  if (restore && h != 0 && x != 0 && y > x) {
    restored = round_half_away(static_cast<double>(x) / y * h);
    if (restored == 0) restored = 1;
    if (restored > h) restored = h;
  }
  if (width == 0 || w == 0 || restored == 0) {
    error = "output dimensions contain zero";
    return false;
  }
  std::uint32_t height = restored;
  if (width != base) {
    const double v = static_cast<double>(width) / base * restored;
    if (v > 4294967295.0) {
      error = "scaled output height exceeds TIFF dimension limit";
      return false;
    }
    height = std::max<std::uint32_t>(round_half_away(v), 1);
  }
  out = {width, height, restored};
  return true;
}

std::vector<PrintFileExportChannel> order_channels_for_tiff(const std::vector<PrintFileExportChannel>& selected) {
  std::vector<IndexedChannel> indexed;
  for (std::size_t i = 0; i < selected.size(); ++i) indexed.push_back({selected[i], i});
  std::stable_sort(indexed.begin(), indexed.end(), [](const IndexedChannel& a, const IndexedChannel& b) {
    const std::uint32_t ra = process_rank_for_name(a.channel.name);
    const std::uint32_t rb = process_rank_for_name(b.channel.name);
    return ra != rb ? ra < rb : a.position < b.position;
  });
  std::vector<PrintFileExportChannel> ordered;
  for (const IndexedChannel& c : indexed) ordered.push_back(c.channel);
  return ordered;
}

std::unique_ptr<ExclusiveFile> create_unique_converter_temp(const std::string& output_path, std::string& error) {
  return create_unique_temp_beside(output_path, ".zuvra-convert-tmp.", ".tif", error);
}

bool validate_written_bigtiff(TIFF* tif, std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                              std::string& error) {
  const auto fail = [&](const char* text) {
    error = text;
    return false;
  };
  if (tif == nullptr) return fail("cannot reopen temporary BigTIFF for validation");
  if (!TIFFIsBigTIFF(tif)) return fail("temporary output is not BigTIFF");
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, bps = 0, planar = 0, photometric = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
      !TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) || !TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps) ||
      !TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar) || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return fail("temporary BigTIFF is missing required image tags");
  }
  if (w != width || h != height || spp != samples || bps != 8 || planar != PLANARCONFIG_CONTIG ||
      photometric != PHOTOMETRIC_SEPARATED) {
    return fail("temporary BigTIFF image contract does not match the requested output");
  }
  const std::uint64_t line_bytes = std::uint64_t{width} * samples;
  const tmsize_t scanline = TIFFScanlineSize64(tif);
  if (scanline == 0 || static_cast<std::uint64_t>(scanline) != line_bytes) {
    return fail("temporary BigTIFF scanline size is invalid");
  }
  std::vector<std::uint8_t> line(static_cast<std::size_t>(line_bytes));
  if (TIFFReadScanline(tif, line.data(), 0, 0) < 0) return fail("cannot read first temporary BigTIFF scanline");
  if (height < 2) return true;
  const tmsize_t strip_size = TIFFStripSize64(tif);
  if (strip_size <= 0) return fail("temporary BigTIFF strip size is invalid");
  std::vector<std::uint8_t> strip(static_cast<std::size_t>(strip_size));
  if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, height - 1, 0), strip.data(), strip_size) < 0) {
    return fail("cannot read last temporary BigTIFF strip");
  }
  return true;
}

// One conversion from its analysis to the published file; each stage
// leaves the first problem in result.error.
class BigTiffConversion {
 public:
  BigTiffConversion(const PrintFileBigTiffOptions& options, PrintFileBigTiffResult& result)
      : o_(options), r_(result), decoder_(options.input_path, options.decode_options) {}

  void run();

 private:
  bool fail(std::string text) {
    r_.error = std::move(text);
    return false;
  }
  bool analyse();
  bool check_paths();
  bool select_channels();
  bool open_output();
  bool set_tags();
  bool write_rows();
  bool fetch_row(std::uint32_t source_row);
  bool finish_and_publish();
  void write_sidecar();

  const PrintFileBigTiffOptions& o_;
  PrintFileBigTiffResult& r_;
  TavikPrnDecoder decoder_;
  std::vector<PrintFileExportChannel> ordered_;
  OutputSize size_;
  std::ifstream board_;
  std::unique_ptr<ExclusiveFile> temp_;
  int descriptor_ = -1;
  TiffPtr writer_;
  std::vector<std::uint8_t> row_;
};

void BigTiffConversion::run() {
  if (!analyse() || !check_paths() || !select_channels()) return;
  std::string error;
  if (!calculate_output_dimensions(r_.analysis, o_.restore_pixel_aspect, o_.resize_width, size_, error)) {
    fail(error);
    return;
  }
  if (!r_.analysis.tavik_prn) {
    board_.open(native_file_api_path_from_utf8(o_.input_path), std::ios::in | std::ios::binary);
    if (!board_.is_open()) {
      fail("cannot open input file");
      return;
    }
  }
  if (!open_output() || !set_tags() || !write_rows() || !finish_and_publish()) return;
  if (o_.write_stats_json) write_sidecar();
}

bool BigTiffConversion::analyse() {
  r_.analysis = print_file_analysis::inspect_for_conversion(o_.input_path, decoder_, o_.decode_options);
  if (o_.analyze_dots) {
    print_file_analysis::analyze_rows(r_.analysis, decoder_);
    if (r_.analysis.tavik_prn) decoder_.rewind_rows();  // the count read every row
  }
  if (!r_.analysis.error.empty()) return fail(r_.analysis.error);
  if (o_.write_stats_json && !r_.analysis.dots_analyzed) return fail("stats JSON requires Analyze / dot statistics");
  if (o_.output_path.empty()) return fail("output path is empty");
  return true;
}

bool BigTiffConversion::check_paths() {
  std::string error;
  switch (compare_file_identity(o_.output_path, o_.input_path, error)) {
    case FileIdentity::path_unreadable:
      return fail("cannot inspect output path: " + error);
    case FileIdentity::other_unreadable:
      return fail("cannot compare input and output paths: " + error);
    case FileIdentity::same:
      return fail("input and output paths refer to the same file");
    case FileIdentity::absent:
    case FileIdentity::different:
      return true;
  }
  return true;
}

bool BigTiffConversion::select_channels() {
  const std::vector<PrintFileExportChannel> requested =
      o_.channels.empty() ? default_print_file_export_channels(r_.analysis) : o_.channels;
  ordered_ = order_channels_for_tiff(enabled_channels(requested, r_.analysis));
  if (ordered_.empty()) return fail("no channels selected for export");
  if (ordered_.size() >= 65536) return fail("too many channels selected for TIFF");
  return true;
}

bool BigTiffConversion::open_output() {
  const std::filesystem::path parent = std::filesystem::path(o_.output_path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fail("cannot create output directory: " + ec.message());
  }
  std::string error;
  temp_ = create_unique_converter_temp(o_.output_path, error);
  if (temp_ == nullptr) return fail("cannot create unique temporary BigTIFF output: " + error);
  if (!temp_->tiff_descriptor(descriptor_, error)) return fail("cannot access temporary BigTIFF output: " + error);
  const std::string name = std::filesystem::path(temp_->path_utf8()).filename().string();
  writer_.reset(TIFFFdOpen(descriptor_, name.c_str(), "w8"));
  if (writer_ == nullptr) return fail("cannot initialize temporary BigTIFF output");
  static const TIFFFieldInfo photoshop_field = {
      kPhotoshopTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1,
      const_cast<char*>("PhotoshopImageResources")};
  TIFFMergeFieldInfo(writer_.get(), &photoshop_field, 1);
  return true;
}

bool BigTiffConversion::set_tags() {
  const PrintFileConversionAnalysis& a = r_.analysis;
  const auto n = static_cast<std::uint16_t>(ordered_.size());
  std::string ink_names;
  for (const PrintFileExportChannel& c : ordered_) ink_names += tiff_ink_name_for_channel(c) + '\0';
  const bool cmyk = has_cmyk_process_prefix(ordered_);
  const std::vector<std::uint16_t> extra(cmyk && n > 4 ? n - 4u : 0u, EXTRASAMPLE_UNSPECIFIED);
  const std::vector<std::uint8_t> resources = build_photoshop_spot_resources(ordered_);

  const bool tavik_narrowed = o_.restore_pixel_aspect && a.tavik_prn && a.x_dpi > a.y_dpi;
  const float x_resolution = static_cast<float>(tavik_narrowed ? a.y_dpi : (a.x_dpi == 0 ? 1 : a.x_dpi));
  const bool height_restored = o_.restore_pixel_aspect && a.y_dpi > a.x_dpi && a.x_dpi != 0 && a.height != 0 &&
                               size_.restored_height != a.height;
  const float y_resolution = height_restored ? x_resolution : static_cast<float>(a.y_dpi == 0 ? 1 : a.y_dpi);

  TIFF* tif = writer_.get();
  bool ok = true;
  const auto set = [&ok](int result) { ok = ok && result != 0; };
  set(TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, size_.width));
  set(TIFFSetField(tif, TIFFTAG_IMAGELENGTH, size_.height));
  set(TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, n));
  set(TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8));
  set(TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT));
  set(TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG));
  set(TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED));
  set(TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT));
  set(TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE));
  set(TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::min(size_.height, kRowsPerStrip)));
  set(TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(x_resolution)));
  set(TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(y_resolution)));
  set(TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
  set(TIFFSetField(tif, TIFFTAG_INKSET, cmyk ? INKSET_CMYK : INKSET_MULTIINK));
  set(TIFFSetField(tif, TIFFTAG_NUMBEROFINKS, n));
  if (ink_names.size() > kMaxInkNamesBytes) {
    ok = false;
  } else {
    set(TIFFSetField(tif, TIFFTAG_INKNAMES, static_cast<std::uint16_t>(ink_names.size()), ink_names.data()));
  }
  if (!resources.empty()) {
    set(TIFFSetField(tif, kPhotoshopTag, static_cast<std::uint32_t>(resources.size()), resources.data()));
  }
  if (!extra.empty()) set(TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(extra.size()), extra.data()));
  if (!ok) return fail("BigTIFF write failed: cannot set required TIFF tags");
  return true;
}

bool BigTiffConversion::fetch_row(std::uint32_t source_row) {
  const PrintFileConversionAnalysis& a = r_.analysis;
  if (a.tavik_prn) return decoder_.read_row(source_row, row_, r_.error);
  // The body stores image rows bottom-up.
  const std::uint64_t offset = a.header_size + std::uint64_t{a.height - 1 - source_row} * a.row_cycle_bytes;
  board_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!board_) return fail("BigTIFF write failed: cannot seek input row");
  board_.read(reinterpret_cast<char*>(row_.data()), static_cast<std::streamsize>(row_.size()));
  if (static_cast<std::uint64_t>(board_.gcount()) != row_.size()) {
    return fail("BigTIFF write failed: truncated input row-cycle");
  }
  return true;
}

bool BigTiffConversion::write_rows() {
  const PrintFileConversionAnalysis& a = r_.analysis;
  const std::size_t n = ordered_.size();
  std::vector<ExportPlane> planes;
  for (const PrintFileExportChannel& c : ordered_) planes.push_back({std::uint64_t{c.slot} * a.stride, levels_for(c)});
  row_.assign(static_cast<std::size_t>(a.row_cycle_bytes), 0);
  std::vector<std::uint8_t> scanline(n * size_.width, 0);

  // Nearest-neighbour columns: the byte and the shift of each output
  // column's source pixel.
  std::vector<std::uint32_t> column_byte(size_.width);
  std::vector<std::uint8_t> column_shift(size_.width);
  for (std::uint32_t j = 0; j < size_.width; ++j) {
    const std::uint64_t c = size_.width == a.width
                                ? j
                                : std::min<std::uint64_t>(std::uint64_t{j} * a.width / size_.width, a.width - 1);
    column_byte[j] = static_cast<std::uint32_t>(c / 4);
    column_shift[j] = static_cast<std::uint8_t>(6 - 2 * (c % 4));
  }

  for (std::uint32_t i = 0; i < size_.height; ++i) {
    const std::uint32_t source_row =
        size_.height == a.height
            ? i
            : static_cast<std::uint32_t>(
                  std::min<std::uint64_t>(std::uint64_t{i} * a.height / size_.height, std::uint64_t{a.height} - 1));
    if (!fetch_row(source_row)) return false;
    for (std::size_t k = 0; k < n; ++k) {
      const std::uint8_t* packed = row_.data() + planes[k].offset;
      const std::array<std::uint8_t, 4>& levels = planes[k].levels;
      std::uint8_t* out = scanline.data() + k;
      for (std::uint32_t j = 0; j < size_.width; ++j, out += n) {
        *out = levels[(packed[column_byte[j]] >> column_shift[j]) & 3];
      }
    }
    if (TIFFWriteScanline(writer_.get(), scanline.data(), i, 0) < 0) {
      return fail("BigTIFF write failed: TIFFWriteScanline failed");
    }
    if (o_.progress && !o_.progress(i + 1, size_.height)) return fail("conversion cancelled");
  }
  if (a.tavik_prn && !decoder_.finish_rows(r_.error)) return false;
  return true;
}

bool BigTiffConversion::finish_and_publish() {
  if (!TIFFFlush(writer_.get())) return fail("BigTIFF write failed: cannot flush temporary BigTIFF output");
  writer_.reset();
  std::string error;
  if (!temp_->sync(error)) return fail("cannot synchronize temporary BigTIFF output: " + error);
  if (!temp_->seek_to_start(error)) return fail("cannot rewind temporary BigTIFF output: " + error);
  {
    const std::string name = std::filesystem::path(temp_->path_utf8()).filename().string();
    TiffPtr reader(TIFFFdOpen(descriptor_, name.c_str(), "r"));
    if (!validate_written_bigtiff(reader.get(), size_.width, size_.height, static_cast<std::uint16_t>(ordered_.size()),
                                  error)) {
      return fail("temporary BigTIFF validation failed: " + error);
    }
  }
  if (!temp_->close(error)) return fail("cannot close temporary BigTIFF output: " + error);
  std::error_code ec;
  const std::uintmax_t temp_size = std::filesystem::file_size(temp_->path_utf8(), ec);
  if (ec) return fail("cannot inspect temporary BigTIFF output: " + ec.message());
  if (temp_size == 0) return fail("temporary BigTIFF output is empty");

  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = true;
  const FileOpsResult replaced = fileops_replace_file_atomic_utf8(temp_->path_utf8(), o_.output_path, options);
  if (!replaced.ok) return fail("cannot atomically replace BigTIFF output: " + replaced.message);
  temp_->release_path();
  r_.channels_written = static_cast<std::uint32_t>(ordered_.size());
  const std::uintmax_t published = std::filesystem::file_size(o_.output_path, ec);
  r_.output_bytes = ec ? 0 : static_cast<std::uint64_t>(published);
  return true;
}

void BigTiffConversion::write_sidecar() {
  constexpr const char* kPrefix = "converted BigTIFF, but stats json was not written: ";
  r_.stats_path = stats_sidecar_path_for_output(o_.output_path);
  std::string document;
  try {
    document = print_file_stats_json(r_.analysis, ordered_, o_.output_path, size_.width, size_.height,
                                     o_.restore_pixel_aspect, o_.ink_usage);
  } catch (const nlohmann::json::exception& e) {
    // A path or name that is not valid UTF-8 cannot go into JSON; the
    // BigTIFF is already published, so this is reported like any other
    // sidecar failure rather than thrown through the caller.
    r_.error = std::string(kPrefix) + e.what();
    return;
  }
  std::string error;
  if (!write_utf8_text_file(r_.stats_path, document, o_.input_path, error)) r_.error = kPrefix + error;
}

}  // namespace

PrintFileBigTiffResult convert_print_file_to_bigtiff(const PrintFileBigTiffOptions& options) {
  PrintFileBigTiffResult result;
  BigTiffConversion conversion(options, result);
  conversion.run();
  return result;
}

}  // namespace dtf
