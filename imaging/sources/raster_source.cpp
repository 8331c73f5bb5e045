#include "imaging/sources/raster_source.h"

#include <cstring>

namespace dtf {
namespace {

bool empty_description(const RasterSourceMeta& meta) {
  return meta.width == 0 || meta.height == 0 || meta.bytes_per_pixel == 0;
}

}  // namespace

RasterSource::RowRequest RasterSource::begin_read_rows(std::uint32_t first_row, std::uint32_t row_count,
                                                       std::vector<std::uint8_t>& out, std::string* error) {
  ++stats_.row_reads;
  if (error) error->clear();
  if (row_count == 0) {
    out.clear();
    return RowRequest::empty;
  }
  const RasterSourceMeta& m = meta();
  if (empty_description(m)) {
    fail(error, "raster source has empty metadata");
    return RowRequest::failed;
  }
  if (first_row >= m.height || row_count > m.height - first_row) {
    fail(error, "requested row range is out of bounds");
    return RowRequest::failed;
  }
  return RowRequest::read;
}

bool RasterSource::read_region(const RasterSourceRegion& region, std::vector<std::uint8_t>& out,
                               std::string* error) {
  ++stats_.region_reads;
  if (error) error->clear();
  if (region.width == 0 || region.height == 0) {
    out.clear();
    return true;
  }
  const RasterSourceMeta& m = meta();
  if (empty_description(m)) return fail(error, "raster source has empty metadata");
  if (region.x >= m.width || region.width > m.width - region.x || region.y >= m.height ||
      region.height > m.height - region.y) {
    return fail(error, "requested region is out of bounds");
  }
  std::vector<std::uint8_t> rows;
  if (!read_rows(region.y, region.height, rows, error)) return false;

  const std::size_t bpp = m.bytes_per_pixel;
  const std::size_t row_bytes = static_cast<std::size_t>(m.width) * bpp;
  const std::size_t out_row_bytes = static_cast<std::size_t>(region.width) * bpp;
  out.resize(out_row_bytes * region.height);
  for (std::uint32_t r = 0; r < region.height; ++r) {
    std::memcpy(out.data() + r * out_row_bytes, rows.data() + r * row_bytes + region.x * bpp, out_row_bytes);
  }
  return true;
}

}  // namespace dtf
