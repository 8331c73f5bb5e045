#include "runtime/rip/output_staging.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/foundation/logger.h"
#include "platform/files/file_ops.h"
#include "platform/files/no_replace_publish.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStagingPrefix = ".zuvra-job-";
constexpr int kStagingAttempts = 128;

fs::path normal_absolute(const std::string& utf8) {
  return fs::absolute(fs::path(native_file_api_path_from_utf8(utf8))).lexically_normal();
}

}  // namespace

RipOutputStaging::RipOutputStaging(std::vector<std::string> expected_outputs)
    : expected_outputs_(std::move(expected_outputs)) {
  if (expected_outputs_.empty()) throw std::invalid_argument("RIP job has no output files.");
  const fs::path folder = normal_absolute(expected_outputs_.front()).parent_path().lexically_normal();
  std::vector<fs::path> names;
  for (const std::string& output : expected_outputs_) {
    const fs::path path = normal_absolute(output);
    const fs::path name = path.filename();
    bool repeated = false;
    for (const fs::path& earlier : names) repeated = repeated || earlier == name;
    if (path.parent_path() != folder || name.empty() || repeated) {
      throw std::invalid_argument("RIP output paths must be distinct files in one folder.");
    }
    names.push_back(name);
  }
  output_folder_ = folder.string();

  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    throw fs::filesystem_error("Could not create the RIP output folder (create_directories, category=" +
                                   std::string(ec.category().name()) + ", code=" + std::to_string(ec.value()) + ")",
                               folder, ec);
  }

  // Jobs staging into the same folder at once each get their own folder: the
  // serial differs within the process and the exclusive create settles the
  // rest.
  static std::atomic<std::uint64_t> serial{0};
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const std::uint64_t n = serial.fetch_add(1);
    const fs::path candidate = folder / (kStagingPrefix + std::to_string(ticks) + "-" + std::to_string(n));
    std::error_code create_error;
    if (fs::create_directory(candidate, create_error)) {
      staging_folder_ = candidate.string();
      return;
    }
    if (create_error) throw fs::filesystem_error("Could not create the RIP output staging folder", candidate, create_error);
  }
  throw std::runtime_error("Could not create a private RIP output staging folder.");
}

RipOutputStaging::~RipOutputStaging() {
  try {
    if (staging_folder_.empty()) return;
    const fs::path staging(native_file_api_path_from_utf8(staging_folder_));
    // Only our own folder: a direct child of the output folder carrying the
    // staging prefix.
    if (staging.parent_path() != fs::path(output_folder_) || staging.filename().string().find(kStagingPrefix) != 0) {
      return;
    }
    std::error_code ec;
    fs::remove_all(staging, ec);
    if (ec) Logger::instance().log(LogLevel::WARN, "RIP staging cleanup failed: ", ec.message());
  } catch (...) {
  }
}

std::string RipOutputStaging::stage_path(const std::string& final_path) const {
  const fs::path path = normal_absolute(final_path);
  if (path.parent_path() != fs::path(output_folder_) || path.filename().empty()) {
    throw std::invalid_argument("RIP staging path is outside the output folder.");
  }
  return (fs::path(staging_folder_) / path.filename()).string();
}

std::vector<std::string> RipOutputStaging::publish(const std::vector<std::string>& generated) {
  if (generated.size() != expected_outputs_.size()) {
    throw std::runtime_error("RIP did not generate every expected output file.");
  }
  // Everything is checked before anything moves.
  for (std::size_t i = 0; i < generated.size(); ++i) {
    const fs::path produced = fs::path(native_file_api_path_from_utf8(generated[i])).lexically_normal();
    const fs::path staged = fs::path(stage_path(expected_outputs_[i])).lexically_normal();
    if (produced != staged) throw std::runtime_error("RIP generated an unexpected or missing output file.");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(produced, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      throw fs::filesystem_error(ec.message(), produced, ec);
    }
    if (!fs::is_regular_file(status)) throw std::runtime_error("RIP generated an unexpected or missing output file.");
  }
  FileOpsOptions options;
  options.create_parent_directories = true;
  options.flush_parent_directory = true;
  options.apply_new_file_metadata = false;
  for (std::size_t i = 0; i < generated.size(); ++i) {
    const FileOpsResult result = fileops_publish_file_if_absent_utf8(generated[i], expected_outputs_[i], options);
    if (result.ok) {
      published_outputs_.push_back(expected_outputs_[i]);
      continue;
    }
    std::string message =
        "RIP output could not be saved without replacing another file. Existing files were preserved. Retry the job "
        "to choose new output names. Details: " +
        result.message;
    if (!published_outputs_.empty()) {
      message += " Completed files retained (job was not queued for printing):";
      for (const std::string& done : published_outputs_) message += "\n" + done;
    }
    throw RipOutputPublicationError(message);
  }
  return expected_outputs_;
}

}  // namespace dtf
