#pragma once

// Where RIP outputs live before and after they are registered, and small
// helpers around them. With a working folder, pending and ready outputs go
// to its verified "ready_rip_outputs" area and TCP temporary files to its
// "tcp_output" area; nothing is created there before the containment check
// approved the directory. Without one, the ready-output store is the
// catalogue folder under the user configuration folder, and TCP temporary
// files go to a private per-user folder (mode 0700, owned by the user).
// Path builders report an unusable location by an empty path. Reentrant.
//
//   {store}/pending_job_{job}_{ticks}/{stem}_{job}_{ticks}{suffix}{ext}
//   {store}/{store name of the output id}/...           (registered)
//   {catalogue dir} = {user configuration}/ready_rip_outputs
//
// `ticks` is the steady clock's raw nanosecond count, read once per path so
// that a file and its pending folder always share it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output/tcp/tcp_output_endpoint.h"
#include "runtime/contract/command_types.h"
#include "settings/document/rip_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf::gui {

// "1023 B", "1.0 KB", "1.5 MB", "2.0 GB" (binary units, one decimal).
std::string format_transfer_bytes(std::uint64_t bytes);
// Bytes / 2^20 with one decimal and " MB".
std::string format_megabytes_for_log(std::uint64_t bytes);
// "vector", "vector_grouped" or "box" for any spelling of a nest mode
// (ASCII case-insensitive, not trimmed).
std::string normalized_nest_mode_token(const std::string& mode);
std::int64_t now_unix_seconds();
// "rip_job:" + the job number.
std::string product_gui_rip_job_subject(std::uint64_t job_id);
// An error record with those three texts, an empty detail and both flags false.
dtf::qtui::UiErrorModel product_gui_event_error(std::string code, std::string title, std::string message);
// Without leading and trailing ASCII white space.
std::string trim_ascii_copy(const std::string& text);
// Host (trimmed; "127.0.0.1" when the setting is empty), port (9100 outside
// 1..65535), the safe-transfer-speed flag, no time budget.
TcpOutputEndpoint tcp_output_endpoint_from_settings(const RipSettings& settings);

// The TCP temporary folder: the working folder's tcp_output area, else the
// private per-user folder. Throws std::runtime_error with a sentence when
// neither can be used.
std::filesystem::path tcp_output_temp_dir();
std::string tcp_temp_output_stem(std::uint64_t job_id, std::int64_t ticks, const std::string& stem);
std::filesystem::path tcp_temp_file_path_for_job(std::uint64_t job_id, const DeviceSpec& device, const char* suffix,
                                                 const std::string& stem);
std::filesystem::path tcp_temp_base_path_for_job(std::uint64_t job_id, const std::string& stem);

// A fresh pending folder of a job (created), or empty.
std::filesystem::path ready_rip_output_pending_dir(std::uint64_t job_id, std::int64_t ticks);
// The store root, created and verified; empty with `error` set otherwise.
std::filesystem::path prepare_ready_rip_output_store(std::string* error);
std::filesystem::path ready_rip_output_file_path_for_job(std::uint64_t job_id, const DeviceSpec& device,
                                                         const char* suffix, const std::string& stem);
std::filesystem::path ready_rip_output_base_path_for_job(std::uint64_t job_id, const std::string& stem);
// The working folder's ready_rip_outputs area path (neither created nor
// verified), else the catalogue folder.
std::filesystem::path ready_rip_output_store_dir();
// The catalogue folder ("state.json", "direct_print_queue.json"), created
// with its parents when missing (creation errors are ignored).
std::filesystem::path ready_rip_output_catalog_dir();
// The store root holding a registered ready file, when it is the catalogue
// folder or a verified ready_rip_outputs area.
std::optional<std::filesystem::path> ready_rip_output_storage_root_for_file(const std::filesystem::path& file);
// The id with every byte but ASCII letters, digits, '_' and '-' replaced by
// '_' ("ripout" when empty): never a separator or a dot.
std::string ready_rip_output_store_name(const std::string& id);
// The sum of the sizes of the readable, non-empty paths.
std::uint64_t total_file_size_bytes_best_effort(const std::vector<std::string>& paths);
// Removes the files and the pending folders they leave empty; a file in a
// working-folder store that is no longer verified is left alone.
void delete_paths_best_effort(const std::vector<std::string>& paths);

// Whether `directory` has the working-folder layout ".../ZUVRA-work/ready_rip_outputs".
bool is_working_folder_ready_store(const std::filesystem::path& directory);

}  // namespace dtf::gui

namespace dtf::gui::detail {

// Test seam: called at the named steps of the writes of the ready-output
// store so that crash tests can end the process there.
extern std::function<void(const char* step)> ready_output_store_checkpoint;
void ready_output_store_step(const char* step);

}  // namespace dtf::gui::detail
