#pragma once

// The SDK resource files the build places next to the libraries in
// build/bin, all with synthetic contents: the print-mode indexes of both
// series with their added-media indexes, the printer-command resources and a
// modules.ini for each plug-in build that names them.

#include <string>
#include <utility>
#include <vector>

#include "sdk/resgen/print_mode_index.h"

namespace dtf::sdk_resgen {

struct GeneratedFile {
  std::string name;  // relative to the output folder
  std::vector<uint8_t> bytes;
};

// A modules.ini: an explanatory comment, then one key=value line each.
std::string modules_ini_text(const std::vector<std::pair<std::string, std::string>>& entries);

// The file names of a series' resources.
std::string print_mode_index_name(Series series);
std::string added_media_index_name(Series series);
std::string command_resource_name(Series series);
std::string modules_ini_name(Series series);
std::string dot_count_resource_name(Series series);

std::vector<GeneratedFile> synthetic_resource_set();

// Writes every file under the folder, each through a temporary name and a
// rename, so a reader never sees half a file. Throws std::runtime_error.
void write_resource_set(const std::string& folder);
void write_generated_files(const std::string& folder, const std::vector<GeneratedFile>& files);

}  // namespace dtf::sdk_resgen
