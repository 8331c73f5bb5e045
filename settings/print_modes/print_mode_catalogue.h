#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/devices/tavik_model.h"

namespace dtf {

// The printer controller board.
enum class DeviceBoard : std::int32_t { Hoson = 0, BYHX = 1, Senyang = 2, WellPrintM1630 = 3 };

// The print-head model.
enum class PrintHead : std::int32_t { Q3900 = 0, Q1900 = 1, QX300 = 2 };

// Where the job goes: a print file for the controller board, or one of the
// two Tavik printer families driven through the head-driver plug-in.
enum class PrinterBackend : std::int32_t { Board = 0, TavikR600 = 1, TavikR900 = 2 };

// The target printer. For a Tavik backend, board and head do not matter to
// the catalogue.
struct DeviceSpec {
  DeviceBoard board = DeviceBoard::Hoson;
  PrintHead head = PrintHead::Q3900;
  PrinterBackend backend = PrinterBackend::Board;

  friend bool operator==(const DeviceSpec&, const DeviceSpec&) = default;
};

// One print mode. The id is what settings files and session documents
// store; ids, names and numbers of the catalogue rows are persisted
// vocabulary and must not change.
struct PrintMode {
  std::string id;
  std::string display_name;
  std::uint32_t x_dpi = 0;
  std::uint32_t y_dpi = 0;
  std::uint32_t passes = 0;
  std::int32_t bit_depth = 2;  // bits per screened pixel; 2 = four drop levels

  friend bool operator==(const PrintMode&, const PrintMode&) = default;
};

// The standard table (Hoson with Q3900, and the device-independent list).
const std::vector<PrintMode>& supported_print_modes();
const std::vector<PrintMode>& supported_print_modes(const DeviceSpec& device);

const PrintMode& default_print_mode();
const PrintMode& default_print_mode(const DeviceSpec& device);
std::string default_print_mode_id();
std::string default_print_mode_id(const DeviceSpec& device);

// First row of the table with exactly this id (byte for byte), or null.
const PrintMode* find_print_mode_by_id(const DeviceSpec& device, const std::string& id);
const PrintMode* find_print_mode_by_id(const std::string& id);

// Whether a board table holds the id (the Tavik tables excepted).
bool is_known_print_mode_id(const std::string& id);

bool device_supports_print_mode(const DeviceSpec& device, const PrintMode& mode);

// The catalogue row the mode becomes on the device: same id, else the first
// row with the same resolution and bit depth, else the device's default.
PrintMode normalize_print_mode_for_device(const DeviceSpec& device, const PrintMode& mode);

bool is_tavik_device(const DeviceSpec& device);
// Throws std::invalid_argument for a device whose backend is not a Tavik one.
tavik::Model tavik_model(const DeviceSpec& device);

const char* print_head_to_string(PrintHead head);
PrintHead print_head_from_string(const std::string& text);
const char* device_board_to_string(DeviceBoard board);
DeviceBoard device_board_from_string(const std::string& text);

// ".prn" or ".prt".
std::string output_file_extension(const DeviceSpec& device);

// The lenient grammar for head and board tokens.
bool try_parse_print_head_token(const std::string& text, PrintHead& head);
bool try_parse_device_board_token(const std::string& text, DeviceBoard& board);

}  // namespace dtf
