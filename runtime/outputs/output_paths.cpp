#include "runtime/outputs/output_paths.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "core/foundation/string_util.h"
#include "platform/files/working_folder.h"
#include "platform/paths/platform_paths.h"
#include "platform/paths/user_temp_dir.h"

namespace dtf::gui {

namespace detail {
std::function<void(const char* step)> ready_output_store_checkpoint;

void ready_output_store_step(const char* step) {
  if (ready_output_store_checkpoint) ready_output_store_checkpoint(step);
}
}  // namespace detail

namespace fs = std::filesystem;

namespace {

std::int64_t steady_ticks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string one_decimal(double value, const char* unit) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f%s", value, unit);
  return text;
}

// The stem an output file is named after, usable as a file name: control
// bytes, DEL, '"' and * / : < > ? \ | become '_', trailing blanks and dots
// go, an empty stem becomes "job".
std::string clean_output_stem(const std::string& stem) {
  std::string cleaned = stem;
  for (char& c : cleaned) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' ||
        c == '?' || c == '\\' || c == '|') {
      c = '_';
    }
  }
  while (!cleaned.empty() && (cleaned.back() == ' ' || cleaned.back() == '.')) cleaned.pop_back();
  return cleaned.empty() ? "job" : cleaned;
}

std::string output_stem(const std::string& stem) {
  std::string cleaned = clean_output_stem(stem);
  return cleaned.empty() ? "rip_job" : cleaned;
}

std::string file_name_for(std::uint64_t job_id, std::int64_t ticks, const std::string& stem, const char* suffix,
                          const std::string& extension) {
  return tcp_temp_output_stem(job_id, ticks, output_stem(stem)) + (suffix != nullptr ? suffix : "") + extension;
}

fs::path user_configuration_dir() {
  const PlatformPathResult config = platform_user_config_dir(RipSettings::app_config_dir_name());
  if (config.ok && !config.path.empty()) return fs::u8path(config.path);
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return (ec ? fs::path() : current) / "ZUVRA";
}

// A folder only this user may enter: created with mode 0700, or accepted
// when it already exists as a real directory (not a link) owned by this
// user with no group or other access. Anything else is refused, so a folder
// planted by someone else in a shared location is never written into.
void ensure_private_directory(const fs::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    if (::chmod(path.c_str(), 0700) != 0) {
      throw std::runtime_error("ZUVRA cannot secure the folder '" + path.string() +
                               "': " + std::generic_category().message(errno));
    }
    return;
  }
  const int error = errno;
  if (error != EEXIST) {
    throw std::runtime_error("ZUVRA cannot create the private folder '" + path.string() +
                             "': " + std::generic_category().message(error));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    throw std::runtime_error("ZUVRA refuses the folder '" + path.string() +
                             "': it is not a private folder owned by the current user.");
  }
}

// Where TCP temporary files go without a working folder: the user's
// runtime folder when the system provides a private one, else the user's
// cache folder; never a fixed name in the shared temporary folder.
fs::path private_tcp_output_dir() {
  const std::string runtime_dir = platform::per_user_temp_dir();
  if (runtime_dir != "/tmp") {
    const fs::path product = fs::u8path(runtime_dir) / "ZUVRA";
    ensure_private_directory(product);
    ensure_private_directory(product / "tcp_output");
    return product / "tcp_output";
  }
  const PlatformPathResult cache = platform_user_cache_dir(RipSettings::app_config_dir_name());
  if (!cache.ok || cache.path.empty()) {
    throw std::runtime_error("ZUVRA cannot find a private folder for TCP output files: " +
                             (cache.message.empty() ? std::string("no user cache folder is available.")
                                                    : cache.message));
  }
  const fs::path folder = fs::u8path(cache.path) / "tcp_output";
  ensure_private_directory(folder);
  return folder;
}

bool same_path(const fs::path& a, const fs::path& b) { return a.lexically_normal() == b.lexically_normal(); }

}  // namespace

std::string format_transfer_bytes(std::uint64_t bytes) {
  constexpr double kKiB = 1024.0;
  if (bytes >= (1ull << 30)) return one_decimal(static_cast<double>(bytes) / (kKiB * kKiB * kKiB), " GB");
  if (bytes >= (1ull << 20)) return one_decimal(static_cast<double>(bytes) / (kKiB * kKiB), " MB");
  if (bytes >= 1024) return one_decimal(static_cast<double>(bytes) / kKiB, " KB");
  return std::to_string(bytes) + " B";
}

std::string format_megabytes_for_log(std::uint64_t bytes) {
  return one_decimal(static_cast<double>(bytes) / (1024.0 * 1024.0), " MB");
}

std::string normalized_nest_mode_token(const std::string& mode) {
  const std::string lower = lower_ascii(mode);
  if (lower == "vector" || lower == "contour" || lower == "experimental_contour") return "vector";
  if (lower == "vector_grouped" || lower == "grouped_vector" || lower == "group" || lower == "grouped" ||
      lower == "group_nest") {
    return "vector_grouped";
  }
  return "box";
}

std::int64_t now_unix_seconds() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  return micros.count() / 1000000;
}

std::string product_gui_rip_job_subject(std::uint64_t job_id) { return "rip_job:" + std::to_string(job_id); }

dtf::qtui::UiErrorModel product_gui_event_error(std::string code, std::string title, std::string message) {
  dtf::qtui::UiErrorModel error;
  error.code = std::move(code);
  error.title = std::move(title);
  error.message = std::move(message);
  return error;
}

std::string trim_ascii_copy(const std::string& text) { return trim_copy(text); }

TcpOutputEndpoint tcp_output_endpoint_from_settings(const RipSettings& settings) {
  TcpOutputEndpoint endpoint;
  endpoint.host = trim_ascii_copy(settings.output_tcp_host.empty() ? "127.0.0.1" : settings.output_tcp_host);
  endpoint.port = settings.output_tcp_port >= 1 && settings.output_tcp_port <= 65535
                      ? static_cast<std::uint16_t>(settings.output_tcp_port)
                      : 9100;
  endpoint.safe_transfer_speed = settings.output_tcp_safe_transfer_speed;
  endpoint.time_budget_ms = 0;
  return endpoint;
}

fs::path tcp_output_temp_dir() {
  const std::string folder = session_working_folder();
  if (!folder.empty()) {
    std::string error;
    const std::string area = prepare_working_folder_area(folder, WorkingFolderArea::TcpOutput, &error);
    if (area.empty()) throw std::runtime_error(error);
    return fs::u8path(area);
  }
  return private_tcp_output_dir();
}

std::string tcp_temp_output_stem(std::uint64_t job_id, std::int64_t ticks, const std::string& stem) {
  return stem + "_" + std::to_string(job_id) + "_" + std::to_string(ticks);
}

fs::path tcp_temp_file_path_for_job(std::uint64_t job_id, const DeviceSpec& device, const char* suffix,
                                    const std::string& stem) {
  return tcp_output_temp_dir() / fs::u8path(file_name_for(job_id, steady_ticks(), stem, suffix,
                                                           output_file_extension(device)));
}

fs::path tcp_temp_base_path_for_job(std::uint64_t job_id, const std::string& stem) {
  return tcp_output_temp_dir() / fs::u8path(tcp_temp_output_stem(job_id, steady_ticks(), output_stem(stem)));
}

fs::path ready_rip_output_pending_dir(std::uint64_t job_id, std::int64_t ticks) {
  const std::string folder = session_working_folder();
  const fs::path root = folder.empty()
                            ? ready_rip_output_catalog_dir()
                            : fs::u8path(prepare_working_folder_area(folder, WorkingFolderArea::ReadyRipOutputs, nullptr));
  if (root.empty()) return {};
  const fs::path directory = root / ("pending_job_" + std::to_string(job_id) + "_" + std::to_string(ticks));
  std::error_code ec;
  if (session_working_folder().empty()) {
    fs::create_directories(directory, ec);
    detail::ready_output_store_step("pending.created");
    return directory;
  }
  if (!working_folder_contains_directory(root, WorkingFolderArea::ReadyRipOutputs, directory, true)) return {};
  if (!fs::create_directory(directory, ec) || ec) return {};
  detail::ready_output_store_step("pending.created");
  if (!working_folder_contains_directory(root, WorkingFolderArea::ReadyRipOutputs, directory, false)) return {};
  return directory;
}

fs::path prepare_ready_rip_output_store(std::string* error) {
  const std::string folder = session_working_folder();
  if (!folder.empty()) {
    return fs::u8path(prepare_working_folder_area(folder, WorkingFolderArea::ReadyRipOutputs, error));
  }
  if (error != nullptr) error->clear();
  return ready_rip_output_catalog_dir();
}

fs::path ready_rip_output_file_path_for_job(std::uint64_t job_id, const DeviceSpec& device, const char* suffix,
                                            const std::string& stem) {
  const std::int64_t ticks = steady_ticks();
  const fs::path directory = ready_rip_output_pending_dir(job_id, ticks);
  if (directory.empty()) return {};
  return directory / fs::u8path(file_name_for(job_id, ticks, stem, suffix, output_file_extension(device)));
}

fs::path ready_rip_output_base_path_for_job(std::uint64_t job_id, const std::string& stem) {
  const std::int64_t ticks = steady_ticks();
  const fs::path directory = ready_rip_output_pending_dir(job_id, ticks);
  if (directory.empty()) return {};
  return directory / fs::u8path(tcp_temp_output_stem(job_id, ticks, output_stem(stem)));
}

fs::path ready_rip_output_store_dir() {
  const std::string folder = session_working_folder();
  if (!folder.empty()) return working_folder_area_path(folder, WorkingFolderArea::ReadyRipOutputs);
  return ready_rip_output_catalog_dir();
}

fs::path ready_rip_output_catalog_dir() {
  const fs::path directory = user_configuration_dir() / "ready_rip_outputs";
  std::error_code ec;
  fs::create_directories(directory, ec);
  return directory;
}

std::optional<fs::path> ready_rip_output_storage_root_for_file(const fs::path& file) {
  const fs::path normal = file.lexically_normal();
  const fs::path item = normal.parent_path();
  const fs::path candidate = item.parent_path();
  if (candidate.empty()) return std::nullopt;
  if (same_path(candidate, ready_rip_output_catalog_dir())) return candidate;
  if (working_folder_contains_directory(candidate, WorkingFolderArea::ReadyRipOutputs, item, false)) return candidate;
  return std::nullopt;
}

std::string ready_rip_output_store_name(const std::string& id) {
  std::string name = id;
  for (char& c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-';
    if (!keep) c = '_';
  }
  return name.empty() ? "ripout" : name;
}

std::uint64_t total_file_size_bytes_best_effort(const std::vector<std::string>& paths) {
  std::uint64_t total = 0;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fs::u8path(path), ec);
    if (!ec) total += size;
  }
  return total;
}

bool is_working_folder_ready_store(const fs::path& directory) {
  const fs::path normal = directory.lexically_normal();
  return normal.filename() == "ready_rip_outputs" && normal.parent_path().filename() == "ZUVRA-work";
}

void delete_paths_best_effort(const std::vector<std::string>& paths) {
  for (const std::string& text : paths) {
    if (text.empty()) continue;
    const fs::path path = fs::u8path(text);
    const std::optional<fs::path> root = ready_rip_output_storage_root_for_file(path);
    // A file of a working-folder store that is no longer verified (the drive
    // went away, or the folder was replaced) is left alone.
    if (is_working_folder_ready_store(path.parent_path().parent_path()) && !root) continue;
    std::error_code ec;
    fs::remove(path, ec);
    detail::ready_output_store_step("delete.file_removed");
    const fs::path parent = path.parent_path();
    if (!parent.empty() && parent.filename().string().rfind("pending_job_", 0) == 0 && root) {
      ::rmdir(parent.c_str());  // only an empty pending folder goes
    }
  }
}

}  // namespace dtf::gui
