#include "rip/driver/stage_hash_probe.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "core/foundation/diagnostic_text.h"
#include "core/foundation/fnv1a.h"
#include "core/foundation/logger.h"
#include "core/foundation/source_identity.h"
#include "imaging/sources/image_decode_service.h"
#include "imaging/sources/image_loader.h"
#include "rip/driver/sheet_rip_setup.h"
#include "settings/document/settings_enums.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCanvasStage = "layout_gangsheet_canvas_cmykw_after_white_underbase";
constexpr const char* kFinalStage = "final_channel_planes_before_prt_writer";

std::string json_quoted(std::string_view text) { return "\"" + json_escape(text) + "\""; }

template <typename T, std::size_t N, typename Format>
std::string json_array(const std::array<T, N>& values, Format format) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) out += (i ? "," : "") + format(values[i]);
  return out + "]";
}

std::string hex_text(std::uint64_t v) { return json_quoted(hex64(v)); }
std::string number_text(std::uint64_t v) { return std::to_string(v); }

std::uint64_t count_nonzero(const std::uint8_t* data, std::size_t size) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < size; ++i) n += data[i] != 0;
  return n;
}

std::string decoded_bitmap_members(const std::string& path) {
  const RgbaRaster raster = default_image_decode_service().load_raster_rgba(path);
  const std::uint8_t* bytes = raster.pixels.data();
  const std::size_t size = raster.pixels.size();
  std::array<std::uint64_t, 4> component_hashes;
  component_hashes.fill(kFnvOffsetBasis64);
  std::array<std::uint64_t, 4> component_nonzero{};
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    for (std::size_t c = 0; c < 4; ++c) {
      component_hashes[c] = (component_hashes[c] ^ bytes[i + c]) * kFnvPrime64;
      component_nonzero[c] += bytes[i + c] != 0;
    }
  }
  std::ostringstream dpi;
  dpi << raster.dpi;
  std::string out = "      \"decoded_input_bitmap\":{\n";
  out += "        \"hash_algorithm\":\"fnv1a64\",\n";
  out += "        \"hash\":" + hex_text(fnv1a64_update(kFnvOffsetBasis64, bytes, size)) + ",\n";
  out += "        \"channel_hashes\":" + json_array(component_hashes, hex_text) + ",\n";
  out += "        \"channel_nonzero_bytes\":" + json_array(component_nonzero, number_text) + ",\n";
  out += "        \"bytes\":" + std::to_string(size) + ",\n";
  out += "        \"nonzero_bytes\":" + std::to_string(count_nonzero(bytes, size)) + ",\n";
  out += "        \"width\":" + std::to_string(raster.width) + ",\n";
  out += "        \"height\":" + std::to_string(raster.height) + ",\n";
  out += "        \"dpi\":" + dpi.str() + ",\n";
  out += "        \"channels\":4,\n";
  out += "        \"channel_order\":\"RGBA8\",\n";
  out += std::string("        \"has_alpha\":") + (raster.has_alpha ? "true" : "false") + "\n";
  return out + "      },\n";
}

std::string white_coverage_members(const std::string& path, std::uint32_t page) {
  const LoadedImage image = ImageLoader::load(path, page);
  const std::vector<std::uint8_t>& coverage = image.white_coverage;
  std::string out = "      \"loaded_image_white_coverage\":{\n";
  out += "        \"hash_algorithm\":\"fnv1a64\",\n";
  out += "        \"hash\":" + hex_text(fnv1a64_update(kFnvOffsetBasis64, coverage.data(), coverage.size())) + ",\n";
  out += "        \"bytes\":" + std::to_string(coverage.size()) + ",\n";
  out += "        \"nonzero_bytes\":" + std::to_string(count_nonzero(coverage.data(), coverage.size())) + ",\n";
  out += "        \"width\":" + std::to_string(image.width) + ",\n";
  out += "        \"height\":" + std::to_string(image.height) + ",\n";
  out += "        \"samples_per_pixel\":" + std::to_string(image.bytes_per_pixel) + ",\n";
  out += std::string("        \"has_alpha\":") + (image.has_alpha ? "true" : "false") + "\n";
  return out + "      },\n";
}

std::string failure_text(const std::exception& e) {
  const std::string text = e.what();
  return text.empty() ? "unknown" : text;
}

// Keeps documents of sheets ripped in parallel from interleaving in the
// one file they all name.
std::mutex& document_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char code[7];
          std::snprintf(code, sizeof code, "\\u%04x", c);
          out += code;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

StageHashAccumulator::StageHashAccumulator(std::string name, std::uint32_t width, std::uint32_t height)
    : name(std::move(name)), width(width), height(height) {
  channel_hashes.fill(kFnvOffsetBasis64);
}

void StageHashAccumulator::update(std::size_t channel, const std::uint8_t* data, std::size_t size) {
  if (channel >= kChannels || size == 0) return;
  channel_hashes[channel] = fnv1a64_update(channel_hashes[channel], data, size);
  channel_bytes[channel] += size;
  channel_nonzero_bytes[channel] += count_nonzero(data, size);
}

std::string StageHashAccumulator::to_json() const {
  std::string out = "    {\n";
  out += "      \"name\":" + json_quoted(name) + ",\n";
  out += "      \"hash_algorithm\":\"fnv1a64\",\n";
  out += "      \"row_order\":" + json_quoted(row_order) + ",\n";
  out += "      \"width\":" + std::to_string(width) + ",\n";
  out += "      \"height\":" + std::to_string(height) + ",\n";
  out += "      \"channels\":" + std::to_string(channels) + ",\n";
  out += "      \"channel_hashes\":" + json_array(channel_hashes, hex_text) + ",\n";
  out += "      \"channel_bytes\":" + json_array(channel_bytes, number_text) + ",\n";
  out += "      \"channel_nonzero_bytes\":" + json_array(channel_nonzero_bytes, number_text) + "\n";
  return out + "    }";
}

void StageHashProbe::add_source_records(const Sheet& sheet) {
  std::set<std::pair<std::string, std::int32_t>> seen;
  for (const PlacedItem& item : sheet.items) {
    if (item.source_path.empty() || !seen.emplace(item.source_path, item.page_index).second) continue;
    std::string record = "    {\n";
    record += "      \"source_file_path\":" + json_quoted(item.source_path) + ",\n";
    record += "      \"page_index\":" + std::to_string(item.page_index) + ",\n";
    record += "      \"source_file_normalized_path\":" + json_quoted(normalize_path_utf8(item.source_path)) + ",\n";
    try {
      record += decoded_bitmap_members(item.source_path);
    } catch (const std::exception& e) {
      sources.push_back(record + "      \"decoded_input_bitmap_error\":" + json_quoted(failure_text(e)) + "\n    }");
      continue;
    } catch (...) {
      sources.push_back(record + "      \"decoded_input_bitmap_error\":\"unknown\"\n    }");
      continue;
    }
    try {
      record += white_coverage_members(item.source_path, static_cast<std::uint32_t>(std::max(item.page_index, 0)));
    } catch (const std::exception& e) {
      record += "      \"loaded_image_white_coverage_error\":" + json_quoted(failure_text(e)) + ",\n";
    } catch (...) {
      record += "      \"loaded_image_white_coverage_error\":\"unknown\",\n";
    }
    record += "      \"normalized_imported_bitmap\":\"same as decoded_input_bitmap for this raster probe\"\n    }";
    sources.push_back(std::move(record));
  }
}

std::string StageHashProbe::configured_path() {
  const char* value = std::getenv("KELMORIN_STAGE_HASH_JSON");
  return value != nullptr ? std::string(value) : std::string();
}

void StageHashProbe::set_up(std::string path, const JobSettings& job, const StageHashRunFacts& facts) {
  enabled = true;
  json_path = std::move(path);
  const auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
  contract_text = {
      {"pipeline_path", facts.full_buffer ? "full_buffer" : "streaming"},
      {"output_path", facts.output_path},
      {"output_backend", "file"},
      {"device_board", device_board_to_string(job.device.board)},
      {"print_head", print_head_to_string(job.device.head)},
      {"print_mode_id", facts.mode.id},
      {"print_mode_display_name", facts.mode.display_name},
      {"white_generation_mode", white_generation_mode_log_name(job.white_generation_mode)},
      {"white_choke_algorithm", white_choke_algorithm_to_string(job.white_choke_algorithm)},
      {"color_resampling_mode", resampling_mode_to_string(job.color_resampling_mode)},
      {"white_resampling_mode", resampling_mode_to_string(job.white_resampling_mode)},
      {"color_resampling_linear_light", flag(job.color_resampling_linear_light)},
      {"icc_enabled", flag(job.icc.enabled)},
      {"icc_input_rgb_profile", job.icc.input_rgb_profile},
      {"icc_input_cmyk_profile", job.icc.input_cmyk_profile},
      {"icc_output_profile", job.icc.output_profile},
  };
  contract_numbers = {
      {"src_dpi", facts.src_dpi},
      {"x_dpi", facts.mode.x_dpi},
      {"y_dpi", facts.mode.y_dpi},
      {"passes", facts.mode.passes},
      {"source_canvas_width_px", facts.source_width},
      {"source_canvas_height_px", facts.source_height},
      {"device_width_px", facts.device_width},
      {"device_height_px", facts.device_height},
      {"output_channels", facts.output_channels},
  };
  canvas = StageHashAccumulator(kCanvasStage, facts.source_width, facts.source_height);
  final = StageHashAccumulator(kFinalStage, facts.device_width, facts.device_height);
}

void StageHashProbe::write_document(const std::string& print_file_path) const {
  std::error_code ec;
  fs::create_directories(fs::path(json_path).parent_path(), ec);

  std::uint64_t file_hash = kFnvOffsetBasis64;
  std::uint64_t file_bytes = 0;
  if (std::ifstream in(print_file_path, std::ios::binary); in) {
    std::vector<char> chunk(65536);
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      file_hash = fnv1a64_update(file_hash, reinterpret_cast<const std::uint8_t*>(chunk.data()), got);
      file_bytes += got;
    }
  }

  std::string doc = "{\n  \"schema_version\":1,\n  \"hash_algorithm\":\"fnv1a64\",\n  \"runtime_contract\":{\n";
  std::string members;
  for (const auto& [key, value] : contract_text) members += (members.empty() ? "" : ",\n") + ("    " + json_quoted(key) + ":" + json_quoted(value));
  for (const auto& [key, value] : contract_numbers) {
    members += (members.empty() ? "" : ",\n") + ("    " + json_quoted(key) + ":" + std::to_string(value));
  }
  doc += members + "\n  },\n  \"sources\":[\n";
  for (std::size_t i = 0; i < sources.size(); ++i) doc += (i ? ",\n" : "") + sources[i];
  doc += "\n  ],\n  \"stages\":[\n" + canvas.to_json() + ",\n" + final.to_json() + "\n  ],\n";
  doc += "  \"final_prt_bytes\":{\n    \"path\":" + json_quoted(print_file_path) + ",\n    \"hash\":" + hex_text(file_hash) +
         ",\n    \"bytes\":" + std::to_string(file_bytes) + "\n  }\n}\n";

  std::lock_guard lock(document_mutex());
  std::ofstream out(json_path, std::ios::binary | std::ios::trunc);
  if (!out) {
    Logger::instance().log(LogLevel::WARN, "StreamRip: cannot write stage hash JSON: ", log_line_text(json_path));
    return;
  }
  out.write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

}  // namespace dtf
