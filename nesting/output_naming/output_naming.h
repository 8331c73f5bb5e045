#pragma once

// Where an output file goes and what it is called: the output folder the
// settings choose, a file-name-safe stem, and the extension of the File
// Output mode. Stateless functions over UTF-8 strings; they touch the file
// system only to create the output folder and to test what exists.
//
// Keeping two outputs apart (numbering, names reserved by running jobs) is
// in output_collisions.h, included here so that one include serves callers.

#include <string>

#include "nesting/output_naming/output_collisions.h"
#include "settings/document/rip_settings.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace dtf {

// Bytes below 0x20, DEL, '"' and < > : / \ | ? * become '_'; trailing
// blanks and dots go; reserved device names (con, prn, aux, nul, com1-9,
// lpt1-9 before the first dot, any case) get a '_' appended; an empty
// result, or one of only '_' and '.', is "job". Bytes 0x80-0xFF pass.
std::string sanitize_output_stem(const std::string& stem);

// The last component without its last extension (".profile" stays whole);
// the last component when that is empty; "job" when that is empty too.
// Not sanitised.
std::string output_stem_from_source_path(const std::string& source_path);

// The extension (with its dot) of the settings' File Output mode: the
// device's print-file extension for "auto", ".prt", ".prn", ".png", ".tif"
// for BigTIFF, or "." + the custom extension. False with a sentence in
// `error` (when given) for an unknown mode or a refused custom extension.
bool resolve_file_output_extension(const RipSettings& settings, const DeviceSpec& device, std::string& extension,
                                   std::string* error);

// The output file of a single-file job: the output folder (the working
// folder's output area, else the enabled custom folder, else the source's
// folder; the chosen folder is created when missing), the stem (the given
// one, else the source's), sanitised, and the extension. `path` stays empty
// on failure.
bool compute_effective_output_file_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, const DeviceSpec& device, std::string& path,
                                        std::string* error);
// The same for the all-zero device (native extension ".prt").
bool compute_effective_output_file_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, std::string& path, std::string* error);

// The base path of a sheet job's outputs: folder and sanitised stem as
// above, without an extension.
bool compute_effective_output_base_path(const std::string& source_path, const std::string& stem,
                                        const RipSettings& settings, std::string& base_path, std::string* error);

// An explicit target when one is given (its parent is created when missing,
// `created_parent` tells; an existing target is refused, never replaced),
// else the effective output file path of the source.
bool resolve_single_file_output_with_override(const std::string& source_path, const std::string& explicit_target,
                                              const RipSettings& settings, const DeviceSpec& device,
                                              std::string& path, std::string* error, bool* created_parent);
bool resolve_single_file_output_with_override(const std::string& source_path, const std::string& explicit_target,
                                              const RipSettings& settings, std::string& path, std::string* error,
                                              bool* created_parent);

// The effective print resolution of a source shown at a print size: the
// smaller of source width x dpi_x / print width and source height x dpi_y /
// print height; 0 when any argument is not finite and positive or either
// value is not a positive normal number.
double effective_print_dpi_for_size(double source_width_in, double source_height_in, double dpi_x, double dpi_y,
                                    double print_width_in, double print_height_in);

}  // namespace dtf
