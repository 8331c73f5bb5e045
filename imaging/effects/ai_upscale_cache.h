#pragma once

// Where AI upscale results live on disk and when a cached one may be used.
// The cache root is the working folder's "ai_upscale_cache" area (or a
// folder beside settings.json without a working folder); each source has a
// folder named after a hash of its normalised path, and each exact input
// set one PNG named after a hash of every input that changes the result.

#include <cstdint>
#include <string>

#include "settings/document/image_processing_settings.h"

namespace dtf {

struct AiUpscaleCacheRequest {
  std::string source_path;  // as the caller holds it
  std::uint64_t source_file_size = 0;
  std::uint64_t source_modified_time = 0;  // file clock ticks
  std::uint32_t source_width_px = 0;
  std::uint32_t source_height_px = 0;
  double print_width_in = 0.0;
  double print_height_in = 0.0;
  ImageProcessingSettings settings;
  std::string model;  // empty: the default model
  int scale = 4;
};

// Empty when the chosen working folder cannot be used.
std::string ai_upscale_cache_root();
std::string ai_upscale_source_cache_directory(const std::string& source_path);
// Creates the source folder; empty when no safe path exists.
std::string ai_upscale_cache_path(const AiUpscaleCacheRequest& request);
// The key text whose hash names the cache file (exposed for tests).
std::string ai_upscale_cache_key_text(const AiUpscaleCacheRequest& request);
bool ai_upscale_cached_output_ready(const std::string& path, std::string* reason = nullptr);

}  // namespace dtf
