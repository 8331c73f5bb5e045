// Decoding the raster records of a parsed Tavik PRN page into rows. Records
// overlap in height (the R600 nozzle layout interleaves them), so a window
// of decoded records, the active bands, is kept: a record is decoded when
// its first row is reached and dropped once the page has moved past it.
// The window is bounded by a byte and a band count whatever the page size.
// On the way the payload encoding, the absence of two drops of one ink on
// the same pixel and, for the R600 family, the image canvas are verified.

#include <algorithm>
#include <cstring>

#include "printfile/tavik_prn/tavik_prn_decoder.h"

namespace dtf {
namespace {

constexpr std::uint64_t kMaxBandBytes = 67108864;
constexpr std::size_t kMaxBands = 4096;
constexpr const char* kMemoryLimitMessage = "Tavik TVR overlapping bands exceed the decoder memory limit";

std::uint8_t pixel_at(const std::uint8_t* row, std::uint64_t index) {
  return static_cast<std::uint8_t>((row[index / 4] >> (6 - 2 * (index % 4))) & 3);
}

// Bit pairs of the pixels that hold a drop, as 01 in each pair.
std::uint8_t drop_mask(std::uint8_t byte) { return static_cast<std::uint8_t>((byte | (byte >> 1)) & 0x55); }

// The top `pixels` (0 to 3) pixels of a byte.
std::uint8_t leading_pixels_mask(std::uint32_t pixels) {
  return static_cast<std::uint8_t>(0xFF00u >> (2 * pixels));
}

bool payload_failure(const TavikPrnDecoder::Record& record, const char* message, std::string& error) {
  error = "Tavik TVR raster payload at byte " + std::to_string(record.payload_offset) + ": " + message;
  return false;
}

// PackBits, row by row: a run may not cross a row end, the input must fill
// every row, and only no-op bytes may follow the last row.
bool unpack_runs(const TavikPrnDecoder::Record& record, const std::vector<std::uint8_t>& in,
                 std::vector<std::uint8_t>& out, std::string& error) {
  const std::size_t n = in.size();
  const std::size_t row_bytes = record.bytes_per_row;
  std::size_t at = 0;
  for (std::uint32_t row = 0; row < record.rows; ++row) {
    std::uint8_t* dest = out.data() + std::size_t{row} * row_bytes;
    std::size_t filled = 0;
    while (filled < row_bytes) {
      if (at >= n) return payload_failure(record, "RLE ended before the row was complete", error);
      const std::uint8_t control = in[at++];
      if (control == 128) continue;
      if (control < 128) {
        const std::size_t count = std::size_t{control} + 1;
        if (count > row_bytes - filled) return payload_failure(record, "RLE run crosses a row boundary", error);
        if (count > n - at) return payload_failure(record, "truncated RLE literal", error);
        std::memcpy(dest + filled, in.data() + at, count);
        at += count;
        filled += count;
      } else {
        const std::size_t count = 257 - std::size_t{control};
        if (count > row_bytes - filled) return payload_failure(record, "RLE run crosses a row boundary", error);
        if (at >= n) return payload_failure(record, "truncated RLE repeat", error);
        std::memset(dest + filled, in[at++], count);
        filled += count;
      }
    }
  }
  for (; at < n; ++at) {
    if (in[at] != 128) return payload_failure(record, "unexpected trailing RLE data", error);
  }
  return true;
}

}  // namespace

void TavikPrnDecoder::reset_rows() {
  bands_.clear();
  band_bytes_ = 0;
  next_record_ = 0;
  next_row_ = 0;
  scratch_.clear();
  scratch_.shrink_to_fit();
  check_buffer_.clear();
  check_buffer_.shrink_to_fit();
}

void TavikPrnDecoder::rewind_rows() { reset_rows(); }

std::uint32_t TavikPrnDecoder::visible_pixels(const Record& record) const {
  const std::uint64_t across = (std::uint64_t{width_} - record.x_origin + record.column_step - 1) / record.column_step;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{record.bytes_per_row} * 4, across));
}

bool TavikPrnDecoder::decode(const Record& record, std::vector<std::uint8_t>& out, std::string& error) {
  if (!seek(record.payload_offset)) return payload_failure(record, "cannot seek to payload", error);
  const std::size_t size = std::size_t{record.bytes_per_row} * record.rows;
  out.assign(size, 0);
  if (record.compression == 4) {
    if (!read(out.data(), size)) return payload_failure(record, "truncated raw payload", error);
  } else {
    scratch_.resize(record.payload_size);
    if (!read(scratch_.data(), record.payload_size)) {
      return payload_failure(record, "truncated compressed payload", error);
    }
    if (!unpack_runs(record, scratch_, out, error)) return false;
  }
  return validate_image_bounds(record, out, error);
}

bool TavikPrnDecoder::validate_image_bounds(const Record& record, const std::vector<std::uint8_t>& decoded,
                                            std::string& error) const {
  if (!r600()) return true;
  const std::uint64_t pixels = std::uint64_t{record.bytes_per_row} * 4;
  for (std::uint32_t i = 0; i < record.rows; ++i) {
    const std::int64_t page_row = record.row_origin + std::int64_t{record.row_step} * i;
    const bool on_page = page_row >= 0 && page_row < height_ && record.x_origin < width_;
    const std::uint64_t allowed = on_page ? visible_pixels(record) : 0;
    const std::uint8_t* row = decoded.data() + std::size_t{i} * record.bytes_per_row;
    bool clean = true;
    std::uint64_t first_whole = (allowed + 3) / 4;
    if (allowed % 4 != 0 && (row[allowed / 4] & static_cast<std::uint8_t>(~leading_pixels_mask(allowed % 4))) != 0) {
      clean = false;
    }
    for (std::uint64_t b = first_whole; clean && b < pixels / 4; ++b) clean = row[b] == 0;
    if (!clean) {
      error = "Tavik R600 active drop outside the independently declared image canvas at payload byte " +
              std::to_string(record.payload_offset) + ", nozzle row " + std::to_string(i);
      return false;
    }
  }
  return true;
}

bool TavikPrnDecoder::decode_r600(const Record& record, ActiveBand& band, std::string& error) {
  const std::uint64_t row_bytes = record.bytes_per_row;
  const std::uint64_t decoded_bytes = row_bytes * record.rows;
  const std::uint64_t compressed = record.compression == 5 ? record.payload_size : 0;
  if (band_bytes_ + decoded_bytes + compressed > kMaxBandBytes) {
    error = kMemoryLimitMessage;
    return false;
  }
  std::vector<std::uint8_t> all_rows;
  if (!decode(record, all_rows, error)) return false;
  band.stored_rows.clear();
  band.first_stored_row = 0;
  if (record.x_origin >= width_) return true;

  const auto row_is_zero = [&](std::uint32_t i) {
    const std::uint8_t* row = all_rows.data() + std::size_t{i} * row_bytes;
    return std::all_of(row, row + row_bytes, [](std::uint8_t b) { return b == 0; });
  };
  std::uint32_t first = 0;
  if (record.row_origin < 0) {
    first = static_cast<std::uint32_t>(
        std::min<std::int64_t>((-record.row_origin + 1) / 2, std::int64_t{record.rows}));
  }
  std::uint32_t end = first;
  while (end < record.rows && record.row_origin + 2 * std::int64_t{end} < height_) ++end;
  while (first < end && row_is_zero(first)) ++first;
  while (end > first && row_is_zero(end - 1)) --end;

  for (std::uint32_t i = first; i < end; ++i) {
    const std::uint64_t copied = std::uint64_t{i - first} * row_bytes;
    if (band_bytes_ + all_rows.size() + copied + row_bytes > kMaxBandBytes) {
      band.stored_rows.clear();
      error = kMemoryLimitMessage;
      return false;
    }
    const std::uint8_t* row = all_rows.data() + std::size_t{i} * row_bytes;
    band.stored_rows.emplace_back(row, row + row_bytes);
  }
  band.first_stored_row = first;
  return true;
}

const std::uint8_t* TavikPrnDecoder::band_row(const ActiveBand& band, std::uint32_t index) const {
  const Record& record = records_[band.record_index];
  if (!r600()) {
    if (index >= record.rows) throw std::out_of_range("Tavik band row is not stored");
    return band.data.data() + std::size_t{index} * record.bytes_per_row;
  }
  if (index < band.first_stored_row) throw std::out_of_range("Tavik band row is not stored");
  return band.stored_rows.at(index - band.first_stored_row).data();
}

std::uint32_t TavikPrnDecoder::band_stored_rows(const ActiveBand& band) const {
  return r600() ? static_cast<std::uint32_t>(band.stored_rows.size()) : records_[band.record_index].rows;
}

void TavikPrnDecoder::discard_bands_before(std::int64_t row) {
  if (r600()) {
    const std::int64_t limit = std::max<std::int64_t>(row, 0);
    for (ActiveBand& band : bands_) {
      const Record& record = records_[band.record_index];
      while (!band.stored_rows.empty() && record.row_origin + 2 * std::int64_t{band.first_stored_row} < limit) {
        band.stored_rows.pop_front();
        ++band.first_stored_row;
        band_bytes_ -= record.bytes_per_row;
      }
    }
    std::erase_if(bands_, [](const ActiveBand& band) { return band.stored_rows.empty(); });
    return;
  }
  std::erase_if(bands_, [&](const ActiveBand& band) {
    const Record& record = records_[band.record_index];
    const std::int64_t last = record.row_origin + (std::int64_t{record.rows} - 1) * record.row_step;
    if (last >= row) return false;
    band_bytes_ -= band.data.size();
    return true;
  });
}

bool TavikPrnDecoder::dots_overlap(const ActiveBand& a_band, const ActiveBand& b_band) const {
  const Record& a = records_[a_band.record_index];
  const Record& b = records_[b_band.record_index];
  if (a.channel != b.channel) return false;
  // Records of one ink on different grids cannot be compared pixel by pixel;
  // the plug-in never writes them, so they count as a clash.
  if (a.column_step != b.column_step || a.row_step != b.row_step) return true;
  const std::uint32_t cs = a.column_step;
  const std::int64_t rs = a.row_step;
  if (a.x_origin % cs != b.x_origin % cs || (a.row_origin - b.row_origin) % rs != 0) return false;

  std::uint64_t first_column = std::max(a.x_origin, b.x_origin);
  first_column += (cs - (first_column - a.x_origin) % cs) % cs;
  const std::uint64_t end_a = a.x_origin + std::uint64_t{cs} * (std::uint64_t{a.bytes_per_row} * 4 - 1) + 1;
  const std::uint64_t end_b = b.x_origin + std::uint64_t{cs} * (std::uint64_t{b.bytes_per_row} * 4 - 1) + 1;
  const std::uint64_t shared_end = std::min({end_a, end_b, std::uint64_t{width_}});
  if (first_column >= shared_end) return false;

  const auto top_of = [&](const ActiveBand& band, const Record& record) {
    return record.row_origin + rs * (r600() ? std::int64_t{band.first_stored_row} : 0);
  };
  const auto first_index = [&](const ActiveBand& band) { return r600() ? band.first_stored_row : 0u; };
  const std::int64_t top = std::max({top_of(a_band, a), top_of(b_band, b), std::int64_t{0}});
  const std::int64_t bottom_a = top_of(a_band, a) + rs * (std::int64_t{band_stored_rows(a_band)} - 1);
  const std::int64_t bottom_b = top_of(b_band, b) + rs * (std::int64_t{band_stored_rows(b_band)} - 1);
  const std::int64_t bottom = std::min({bottom_a, bottom_b, std::int64_t{height_} - 1});

  const std::uint64_t pixel_a0 = (first_column - a.x_origin) / cs;
  const std::uint64_t pixel_b0 = (first_column - b.x_origin) / cs;
  const std::uint64_t count = (shared_end - first_column + cs - 1) / cs;
  const bool byte_aligned = pixel_a0 % 4 == 0 && pixel_b0 % 4 == 0;

  std::int64_t row = top + ((a.row_origin - top) % rs + rs) % rs;  // first page row on a's grid
  for (; row <= bottom; row += rs) {
    const std::uint32_t ia = static_cast<std::uint32_t>((row - a.row_origin) / rs);
    const std::uint32_t ib = static_cast<std::uint32_t>((row - b.row_origin) / rs);
    if (ia < first_index(a_band) || ib < first_index(b_band)) continue;
    const std::uint8_t* ra = band_row(a_band, ia);
    const std::uint8_t* rb = band_row(b_band, ib);
    std::uint64_t done = 0;
    if (byte_aligned) {
      const std::uint8_t* pa = ra + pixel_a0 / 4;
      const std::uint8_t* pb = rb + pixel_b0 / 4;
      for (; done + 4 <= count; done += 4, ++pa, ++pb) {
        if ((drop_mask(*pa) & drop_mask(*pb)) != 0) return true;
      }
    }
    for (; done < count; ++done) {
      if (pixel_at(ra, pixel_a0 + done) != 0 && pixel_at(rb, pixel_b0 + done) != 0) return true;
    }
  }
  return false;
}

bool TavikPrnDecoder::load_bands_through(std::uint32_t row, std::string& error) {
  while (next_record_ < records_.size() && records_[next_record_].row_origin <= std::int64_t{row}) {
    const std::uint64_t index = next_record_++;
    const Record& record = records_[index];
    discard_bands_before(record.row_origin);
    ActiveBand band;
    band.record_index = index;
    if (r600()) {
      if (!decode_r600(record, band, error)) return false;
      if (band.stored_rows.empty()) continue;
    } else if (record.x_origin >= width_) {
      // Nothing of it reaches the page, but its payload must still be sound.
      if (!decode(record, check_buffer_, error)) return false;
      continue;
    } else {
      if (bands_.size() >= kMaxBands ||
          band_bytes_ + std::uint64_t{record.bytes_per_row} * record.rows > kMaxBandBytes) {
        error = kMemoryLimitMessage;
        return false;
      }
      if (!decode(record, band.data, error)) return false;
    }
    if (r600() && bands_.size() >= kMaxBands) {
      error = kMemoryLimitMessage;
      return false;
    }
    for (const ActiveBand& active : bands_) {
      if (dots_overlap(active, band)) {
        error = "Tavik TVR has overlapping dots in the same ink channel at payload byte " +
                std::to_string(record.payload_offset);
        return false;
      }
    }
    band_bytes_ += r600() ? std::uint64_t{record.bytes_per_row} * band.stored_rows.size() : band.data.size();
    bands_.push_back(std::move(band));
  }
  discard_bands_before(row);
  return true;
}

bool TavikPrnDecoder::read_row(std::uint32_t row, std::vector<std::uint8_t>& out, std::string& error) {
  if (!header_ready_ || row >= height_ || row < next_row_) {
    error = "Tavik TVR rows must be read in page order";
    return false;
  }
  next_row_ = row + 1;
  if (!load_bands_through(row, error)) return false;

  const std::size_t plane_bytes = (std::size_t{width_} + 3) / 4;
  out.assign(plane_bytes * kPlanes, 0);
  for (const ActiveBand& band : bands_) {
    const Record& record = records_[band.record_index];
    const std::int64_t distance = std::int64_t{row} - record.row_origin;
    if (distance < 0 || distance % record.row_step != 0) continue;
    const std::int64_t index = distance / record.row_step;
    if (index < (r600() ? std::int64_t{band.first_stored_row} : 0) ||
        index >= (r600() ? std::int64_t{band.first_stored_row} : 0) + band_stored_rows(band)) {
      continue;
    }
    const std::uint8_t* source = band_row(band, static_cast<std::uint32_t>(index));
    std::uint8_t* plane = out.data() + plane_bytes * record.channel;
    const std::uint32_t k = visible_pixels(record);
    std::uint32_t l = 0;
    if (record.column_step == 1 && record.x_origin % 4 == 0) {
      std::uint8_t* dest = plane + record.x_origin / 4;
      for (; l + 4 <= k; l += 4) dest[l / 4] |= source[l / 4];
      if (l < k) dest[l / 4] |= static_cast<std::uint8_t>(source[l / 4] & leading_pixels_mask(k - l));
      continue;
    }
    for (; l < k; ++l) {
      const std::uint8_t value = pixel_at(source, l);
      if (value == 0) continue;
      const std::uint64_t column = record.x_origin + std::uint64_t{l} * record.column_step;
      plane[column / 4] |= static_cast<std::uint8_t>(value << (6 - 2 * (column % 4)));
    }
  }
  return true;
}

bool TavikPrnDecoder::finish_rows(std::string& error) {
  if (!header_ready_) return false;
  if (!load_bands_through(height_ - 1, error)) return false;
  // What is left lies wholly below the page: decoded only to be checked.
  for (; next_record_ < records_.size(); ++next_record_) {
    const Record& record = records_[next_record_];
    if (r600()) {
      discard_bands_before(record.row_origin);
      ActiveBand band;
      band.record_index = next_record_;
      if (!decode_r600(record, band, error)) return false;
    } else if (!decode(record, check_buffer_, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace dtf
