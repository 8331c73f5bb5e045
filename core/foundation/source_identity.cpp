#include "core/foundation/source_identity.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace dtf {
namespace {

namespace fs = std::filesystem;

// The system's offset basis is 1469598103934665603 (0x14650FB0739D0383), not
// the customary FNV basis; recorded signatures depend on it.
constexpr std::uint64_t kFnvBasis = 1469598103934665603ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::uint64_t kSampleBytes = 65536;

void fnv1a_update(std::uint64_t& hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= kFnvPrime;
  }
}

void fnv1a_update_u64(std::uint64_t& hash, std::uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  fnv1a_update(hash, bytes, 8);
}

std::string hex_u64(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
  return text;
}

bool read_sampled_signature(const std::string& path, std::uint64_t size, std::string& signature,
                            std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "Cannot open file for content signature.";
    return false;
  }
  std::uint64_t hash = kFnvBasis;
  fnv1a_update_u64(hash, size);
  if (size > 0) {
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, kSampleBytes)), 0);
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    fnv1a_update(hash, buffer.data(), static_cast<std::size_t>(in.gcount()));
    if (size > kSampleBytes) {
      in.clear();
      in.seekg(static_cast<std::streamoff>(size - kSampleBytes), std::ios::beg);
      if (!in) {
        if (error) *error = "Content signature seek failed.";
        return false;
      }
      std::vector<char> tail(kSampleBytes, 0);
      in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
      fnv1a_update(hash, tail.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  signature = hex_u64(hash);
  return true;
}

}  // namespace

std::string normalize_path_utf8(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  fs::path absolute = fs::absolute(p, ec);
  if (!ec) p = absolute;
  return p.lexically_normal().string();
}

bool compute_fast_content_signature_for_path(const std::string& path, std::string& signature, std::string* error) {
  signature.clear();
  try {
    const std::string normalized = path.empty() ? std::string() : normalize_path_utf8(path);
    auto failed = [&](const std::string& message) {
      if (error) *error = message;
      return false;
    };
    if (normalized.empty()) return failed("Source path is empty.");
    std::error_code ec;
    const fs::file_status status = fs::status(normalized, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return failed(ec.message());
    if (!fs::exists(status)) return failed("Source path does not exist.");
    const std::uintmax_t size = fs::file_size(normalized, ec);
    if (ec) return failed(ec.message());
    return read_sampled_signature(normalized, size, signature, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  } catch (...) {
    if (error) *error = "Unknown filesystem error.";
  }
  return false;
}

}  // namespace dtf
