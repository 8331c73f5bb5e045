#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "direct_print/protocol/command_tuple.h"

namespace dtf::direct_print {

// The operator-facing texts of one diagnostic code. `module` sets the
// severity: "Error" an error, "Warning" a warning, anything else
// information.
struct DirectPrintDiagnosticCatalogEntry {
  std::uint32_t code = 0;
  std::string source_code;
  std::string module;
  std::string type;
  std::string summary;
  // Possible causes and recommended actions; may be empty.
  std::string reason;
  std::string solution;
};

// A recoverable code, handled by pausing the active print.
struct DirectPrintDiagnosticHandlingSpec {
  std::string action;
  std::string operator_message_key;
};

// How the board's diagnostic messages are recognised and decoded, and the
// verified catalog that turns their codes into operator texts.
struct DirectPrintDiagnosticSpec {
  std::string decoder;
  CommandTuple tuple;
  std::uint16_t message_record_vid = 0;
  std::uint16_t level_record_vid = 0;
  std::uint16_t code_record_vid = 0;
  std::uint16_t parameter_record_vid = 0;
  // Relative to the profile's folder, in lexically normal form.
  std::filesystem::path catalog_relative_path;
  std::string catalog_sha256;
  std::uint32_t expected_entries = 0;
  std::map<std::uint32_t, DirectPrintDiagnosticCatalogEntry> catalog_entries;
  std::map<std::uint32_t, DirectPrintDiagnosticHandlingSpec> handling;
};

}  // namespace dtf::direct_print
