#pragma once

#include <filesystem>
#include <string>

namespace dtf {

// The areas of the program's own folder "ZUVRA-work" inside the working
// folder that the operator chose.
enum class WorkingFolderArea {
  Output = 0,
  ReadyRipOutputs = 1,
  ManagedImports = 2,
  RipQueueSources = 3,
  ProcessedPreviewCache = 4,
  AiUpscaleCache = 5,
  TcpOutput = 6,
  RipSpool = 7,
};

// Empty (no working folder chosen), or absolute valid UTF-8 without control
// characters.
bool valid_working_folder_path(const std::string& folder);

// The working folder of this process; throws std::invalid_argument when the
// folder fails the path rule, keeping the previous one.
void configure_working_folder_for_session(std::string folder);
std::string session_working_folder();

// folder/ZUVRA-work/<area>, lexically normalised; empty when the folder is
// empty or invalid. Throws std::invalid_argument for an unknown area.
std::filesystem::path working_folder_area_path(const std::string& folder, WorkingFolderArea area);

// The area folder, ZUVRA-work and its marker are plain directories (no
// symbolic links) and the path has the layout's shape.
bool verified_working_folder_area(const std::filesystem::path& area_path, WorkingFolderArea area);

// `candidate` is the area itself or a directory below it reached through
// plain directories only; with `allow_missing_leaf` its last element may be
// missing.
bool working_folder_contains_directory(const std::filesystem::path& area_path, WorkingFolderArea area,
                                       const std::filesystem::path& candidate, bool allow_missing_leaf);

// `file` is a plain regular file, or (with `allow_missing`) does not exist yet.
bool working_folder_allows_file(const std::filesystem::path& file, bool allow_missing);

// Creates or checks the layout and returns the area path, or an empty string
// with `error` (when given) set to a sentence for the operator.
std::string prepare_working_folder_area(const std::string& folder, WorkingFolderArea area, std::string* error);

}  // namespace dtf

namespace dtf::detail {

// Test seam: called at the named steps of creating ZUVRA-work so that tests
// can end the process there and check what a crash leaves behind.
extern void (*working_folder_checkpoint)(const char* step);

}  // namespace dtf::detail
