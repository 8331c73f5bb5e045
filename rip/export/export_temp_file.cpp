#include "rip/export/export_temp_file.h"

#include <atomic>
#include <chrono>
#include <filesystem>

namespace dtf {

std::unique_ptr<ExclusiveFile> create_unique_temp_beside(const std::string& target, std::string_view prefix,
                                                         std::string_view extension, std::string& error) {
  constexpr int kMaxAttempts = 128;
  // Shared by every export, so concurrent exports into one folder never try
  // the same name.
  static std::atomic<std::uint64_t> counter{0};
  error.clear();
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    const std::string name = std::string(prefix) +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "." +
                             std::to_string(counter.fetch_add(1)) + "." + std::to_string(attempt) +
                             std::string(extension);
    auto file = std::make_unique<ExclusiveFile>((folder / name).string());
    const ExclusiveCreateResult result = file->create(error, false);
    if (result == ExclusiveCreateResult::created) return file;
    if (result == ExclusiveCreateResult::failed) return nullptr;
  }
  error = "could not allocate a unique temporary filename";
  return nullptr;
}

}  // namespace dtf
