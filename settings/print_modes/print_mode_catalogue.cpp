#include "settings/print_modes/print_mode_catalogue.h"

#include <optional>
#include <stdexcept>

#include "settings/document/settings_enums.h"

namespace dtf {
namespace {

// How a device takes a mode that is not one of its rows by id.
enum class ModeAcceptance {
  same_id,                 // its own ids only
  same_id_on_qx300,        // its own ids, and only with the QX300 head
  same_id_or_resolution,   // its own ids, or any mode at a resolution and depth it prints, whatever the passes
  same_id_and_resolution,  // the plug-in picks its mode by resolution: the id, at that id's resolution
};

// The modes of the devices one entry serves. An entry serves a device when
// every key it sets (backend, board, head) is the device's; the first entry
// that serves a device is its catalogue, so the Tavik backends come first
// (board and head do not matter to them), then the boards with tables of
// their own (whatever the head), then the heads on the Hoson board, and the
// standard table last, for everything else.
struct DeviceCatalogue {
  std::optional<PrinterBackend> backend;
  std::optional<DeviceBoard> board;
  std::optional<PrintHead> head;
  const char* default_id;  // null: the first row
  ModeAcceptance acceptance;
  // Row order matters: lookups by resolution take the first match. The
  // bit depth of every row is 2.
  std::vector<PrintMode> modes;

  bool serves(const DeviceSpec& device) const {
    return (!backend || *backend == device.backend) && (!board || *board == device.board) &&
           (!head || *head == device.head);
  }
};

const std::vector<DeviceCatalogue>& catalogue() {
  static const std::vector<DeviceCatalogue> entries = {
      {PrinterBackend::TavikR600, {}, {}, "tavik_600x600", ModeAcceptance::same_id_and_resolution,
       {
           {"tavik_300x600", "300 x 600 dpi", 300, 600, 1},
           {"tavik_600x600", "600 x 600 dpi", 600, 600, 1},
           {"tavik_1200x600", "1200 x 600 dpi", 1200, 600, 1},
       }},
      {PrinterBackend::TavikR900, {}, {}, "tavik_600x600", ModeAcceptance::same_id_and_resolution,
       {
           {"tavik_600x600", "600 x 600 dpi", 600, 600, 1},
           {"tavik_1200x600", "1200 x 600 dpi", 1200, 600, 1},
           {"tavik_1200x1200", "1200 x 1200 dpi", 1200, 1200, 1},
       }},
      {{}, DeviceBoard::BYHX, {}, nullptr, ModeAcceptance::same_id,
       {
           {"byhx_q3900_720x1800_6pass", "720x1800 6PASS (BYHX q3900)", 720, 1800, 6},
       }},
      // Same ids as two QX300 rows; only the display names differ.
      {{}, DeviceBoard::Senyang, {}, nullptr, ModeAcceptance::same_id_on_qx300,
       {
           {"qx300_720x720", "720x720 8PASS (Senyang QX300)", 720, 720, 8},
           {"qx300_720x1440", "720x1440 16PASS (Senyang QX300)", 720, 1440, 16},
       }},
      {{}, DeviceBoard::WellPrintM1630, {}, "keenplotter_qx300_720x1080", ModeAcceptance::same_id_on_qx300,
       {
           {"wellprint_m1630_qx300_360x360", "360x360 1PASS (WellPrint / Lancelot M1630)", 360, 360, 1},
           {"wellprint_m1630_qx300_720x360", "720x360 2PASS (WellPrint / Lancelot M1630)", 720, 360, 2},
           {"wellprint_m1630_qx300_360x720", "360x720 2PASS (WellPrint / Lancelot M1630)", 360, 720, 2},
           {"wellprint_m1630_qx300_720x720", "720x720 4PASS (WellPrint / Lancelot M1630)", 720, 720, 4},
           {"wellprint_m1630_qx300_360x1080", "360x1080 3PASS (WellPrint / Lancelot M1630)", 360, 1080, 3},
           // The board's former name survives in this one persisted id.
           {"keenplotter_qx300_720x1080", "720x1080 6PASS (WellPrint / Lancelot M1630)", 720, 1080, 6},
           {"wellprint_m1630_qx300_360x1440", "360x1440 4PASS (WellPrint / Lancelot M1630)", 360, 1440, 4},
           {"wellprint_m1630_qx300_720x1440", "720x1440 8PASS (WellPrint / Lancelot M1630)", 720, 1440, 8},
       }},
      {{}, {}, PrintHead::QX300, "qx300_720x720", ModeAcceptance::same_id_or_resolution,
       {
           {"qx300_360x360", "360x360 2PASS", 360, 360, 2},
           {"qx300_360x540", "360x540 3PASS", 360, 540, 3},
           {"qx300_360x720", "360x720 4PASS", 360, 720, 4},
           {"qx300_360x1080", "360x1080 6PASS", 360, 1080, 6},
           {"qx300_360x1440", "360x1440 8PASS", 360, 1440, 8},
           {"qx300_360x2160", "360x2160 12PASS", 360, 2160, 12},
           {"qx300_720x360", "720x360 4PASS", 720, 360, 4},
           {"qx300_720x540", "720x540 6PASS", 720, 540, 6},
           {"qx300_720x720", "720x720 8PASS (QX300 standard)", 720, 720, 8},
           {"qx300_720x1080", "720x1080 12PASS", 720, 1080, 12},
           {"qx300_720x1440", "720x1440 16PASS", 720, 1440, 16},
           {"qx300_720x2160", "720x2160 24PASS", 720, 2160, 24},
       }},
      {{}, {}, PrintHead::Q1900, "q1900_720x1800_observed", ModeAcceptance::same_id_or_resolution,
       {
           {"q1900_360x300_1pass", "360x300 1PASS", 360, 300, 1},
           {"q1900_360x600_2pass", "360x600 2PASS", 360, 600, 2},
           {"q1900_360x900_3pass", "360x900 3PASS", 360, 900, 3},
           {"q1900_360x1200_4pass", "360x1200 4PASS", 360, 1200, 4},
           {"q1900_360x1500_5pass", "360x1500 5PASS", 360, 1500, 5},
           {"q1900_360x1800_6pass", "360x1800 6PASS", 360, 1800, 6},
           {"q1900_360x2100_7pass", "360x2100 7PASS", 360, 2100, 7},
           {"q1900_360x2400_8pass", "360x2400 8PASS", 360, 2400, 8},
           {"q1900_360x3600_12pass", "360x3600 12PASS", 360, 3600, 12},
           {"q1900_720x300_2pass", "720x300 2PASS", 720, 300, 2},
           {"q1900_720x600_4pass", "720x600 4PASS", 720, 600, 4},
           {"q1900_720x900_observed", "720x900 (observed 5-slot)", 720, 900, 6},
           {"q1900_720x1200_observed", "720x1200 (observed 5-slot)", 720, 1200, 8},
           {"q1900_720x1500_10pass", "720x1500 10PASS", 720, 1500, 10},
           {"q1900_720x1800_observed", "720x1800 (observed 5-slot)", 720, 1800, 12},
           {"q1900_720x2400_16pass", "720x2400 16PASS", 720, 2400, 16},
           {"q1900_720x3600_24pass", "720x3600 24PASS", 720, 3600, 24},
       }},
      // The standard table: the Q3900 head, and the device-independent list.
      {{}, {}, {}, "720x1800_6pass", ModeAcceptance::same_id_or_resolution,
       {
           {"360x600_1pass", "360x600 1PASS", 360, 600, 1},
           {"360x1200_2pass", "360x1200 2PASS", 360, 1200, 2},
           {"360x1800_3pass", "360x1800 3PASS", 360, 1800, 3},
           {"360x2400_4pass", "360x2400 4PASS", 360, 2400, 4},
           {"360x3000_5pass", "360x3000 5PASS", 360, 3000, 5},
           {"360x3600_6pass", "360x3600 6PASS", 360, 3600, 6},
           {"720x600_2pass", "720x600 2PASS", 720, 600, 2},
           {"720x1200_4pass", "720x1200 4PASS", 720, 1200, 4},
           {"720x1500_5pass", "720x1500 5PASS", 720, 1500, 5},
           {"720x1800_6pass", "720x1800 6PASS", 720, 1800, 6},
           {"720x2400_8pass", "720x2400 8PASS", 720, 2400, 8},
           // 5 passes, not 10: the id is what older files store.
           {"720x3000_5pass", "720x3000 5PASS", 720, 3000, 5},
           {"720x3600_12pass", "720x3600 12PASS", 720, 3600, 12},
       }},
  };
  return entries;
}

const DeviceCatalogue& catalogue_for(const DeviceSpec& device) {
  const auto& entries = catalogue();
  for (const DeviceCatalogue& entry : entries) {
    if (entry.serves(device)) return entry;
  }
  return entries.back();  // not reached: the standard entry serves every device
}

const DeviceCatalogue& standard_catalogue() { return catalogue().back(); }

const PrintMode* find_in(const std::vector<PrintMode>& table, const std::string& id) {
  for (const auto& mode : table) {
    if (mode.id == id) return &mode;
  }
  return nullptr;
}

const PrintMode* find_same_resolution(const std::vector<PrintMode>& table, const PrintMode& mode) {
  for (const auto& candidate : table) {
    if (candidate.x_dpi == mode.x_dpi && candidate.y_dpi == mode.y_dpi && candidate.bit_depth == mode.bit_depth) {
      return &candidate;
    }
  }
  return nullptr;
}

// The entry's default row, or its first one should an edited table lose it.
const PrintMode& default_row(const DeviceCatalogue& entry) {
  const PrintMode* found = entry.default_id != nullptr ? find_in(entry.modes, entry.default_id) : nullptr;
  return found ? *found : entry.modes.front();
}

constexpr SettingsTokenText<PrintHead> kPrintHeadTexts[] = {
    {"q3900", PrintHead::Q3900},
    {"q1900", PrintHead::Q1900},
    {"qx300", PrintHead::QX300},
};

constexpr SettingsTokenText<DeviceBoard> kDeviceBoardTexts[] = {
    {"hoson", DeviceBoard::Hoson},
    {"byhx", DeviceBoard::BYHX},
    {"senyang", DeviceBoard::Senyang},
    {"wellprint", DeviceBoard::WellPrintM1630},
    {"keenplotter", DeviceBoard::WellPrintM1630},
    {"keenplot", DeviceBoard::WellPrintM1630},
    {"lancelot", DeviceBoard::WellPrintM1630},
    {"lancelotm1630", DeviceBoard::WellPrintM1630},
    {"m1630", DeviceBoard::WellPrintM1630},
    {"wellprintlancelotm1630", DeviceBoard::WellPrintM1630},
    {"wellprint/lancelotm1630", DeviceBoard::WellPrintM1630},
};

}  // namespace

const std::vector<PrintMode>& supported_print_modes() { return standard_catalogue().modes; }

const std::vector<PrintMode>& supported_print_modes(const DeviceSpec& device) { return catalogue_for(device).modes; }

const PrintMode& default_print_mode() { return default_row(standard_catalogue()); }

const PrintMode& default_print_mode(const DeviceSpec& device) { return default_row(catalogue_for(device)); }

std::string default_print_mode_id() { return default_print_mode().id; }

std::string default_print_mode_id(const DeviceSpec& device) { return default_print_mode(device).id; }

const PrintMode* find_print_mode_by_id(const DeviceSpec& device, const std::string& id) {
  return find_in(supported_print_modes(device), id);
}

const PrintMode* find_print_mode_by_id(const std::string& id) { return find_in(supported_print_modes(), id); }

bool is_known_print_mode_id(const std::string& id) {
  for (const DeviceCatalogue& entry : catalogue()) {
    if (!entry.backend && find_in(entry.modes, id)) return true;  // the board tables, not the Tavik plug-in's
  }
  return false;
}

bool device_supports_print_mode(const DeviceSpec& device, const PrintMode& mode) {
  const DeviceCatalogue& entry = catalogue_for(device);
  const PrintMode* found = find_in(entry.modes, mode.id);
  switch (entry.acceptance) {
    case ModeAcceptance::same_id: return found != nullptr;
    case ModeAcceptance::same_id_on_qx300: return device.head == PrintHead::QX300 && found != nullptr;
    case ModeAcceptance::same_id_or_resolution: return found != nullptr || find_same_resolution(entry.modes, mode) != nullptr;
    case ModeAcceptance::same_id_and_resolution:
      return found != nullptr && found->x_dpi == mode.x_dpi && found->y_dpi == mode.y_dpi;
  }
  return false;
}

PrintMode normalize_print_mode_for_device(const DeviceSpec& device, const PrintMode& mode) {
  const DeviceCatalogue& entry = catalogue_for(device);
  if (const PrintMode* found = find_in(entry.modes, mode.id)) return *found;
  if (const PrintMode* found = find_same_resolution(entry.modes, mode)) return *found;
  return default_row(entry);
}

bool is_tavik_device(const DeviceSpec& device) {
  return device.backend == PrinterBackend::TavikR600 || device.backend == PrinterBackend::TavikR900;
}

tavik::Model tavik_model(const DeviceSpec& device) {
  if (device.backend == PrinterBackend::TavikR600) return tavik::Model::r600;
  if (device.backend == PrinterBackend::TavikR900) return tavik::Model::r900;
  throw std::invalid_argument("The selected printer is not a Tavik R-series device.");
}

const char* print_head_to_string(PrintHead head) {
  switch (head) {
    case PrintHead::Q1900: return "q1900";
    case PrintHead::QX300: return "qx300";
    case PrintHead::Q3900: break;
  }
  return "q3900";
}

PrintHead print_head_from_string(const std::string& text) {
  PrintHead head = PrintHead::Q3900;
  if (!try_parse_print_head_token(text, head)) warn_unknown_settings_token("print_head", text, "q3900");
  return head;
}

const char* device_board_to_string(DeviceBoard board) {
  switch (board) {
    case DeviceBoard::BYHX: return "BYHX";
    case DeviceBoard::Senyang: return "Senyang";
    case DeviceBoard::WellPrintM1630: return "WellPrint / Lancelot M1630";
    case DeviceBoard::Hoson: break;
  }
  return "Hoson";
}

DeviceBoard device_board_from_string(const std::string& text) {
  DeviceBoard board = DeviceBoard::Hoson;
  if (!try_parse_device_board_token(text, board)) warn_unknown_settings_token("device_board", text, "Hoson");
  return board;
}

std::string output_file_extension(const DeviceSpec& device) {
  if (is_tavik_device(device) || device.board == DeviceBoard::WellPrintM1630) return ".prn";
  return device.head == PrintHead::Q1900 ? ".prn" : ".prt";
}

bool try_parse_print_head_token(const std::string& text, PrintHead& head) {
  return match_settings_token(text, kPrintHeadTexts, head);
}

bool try_parse_device_board_token(const std::string& text, DeviceBoard& board) {
  return match_settings_token(text, kDeviceBoardTexts, board);
}

}  // namespace dtf
