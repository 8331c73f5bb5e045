#include "settings/print_modes/print_mode_catalogue.h"

#include <stdexcept>

#include "settings/document/settings_enums.h"

namespace dtf {
namespace {

PrintMode row(const char* id, const char* display_name, std::uint32_t x, std::uint32_t y, std::uint32_t passes) {
  return PrintMode{id, display_name, x, y, passes, 2};
}

// Row order matters: lookups by resolution take the first match.
const std::vector<PrintMode>& mode_table() {
  static const std::vector<PrintMode> table = {
      row("360x600_1pass", "360x600 1PASS", 360, 600, 1),
      row("360x1200_2pass", "360x1200 2PASS", 360, 1200, 2),
      row("360x1800_3pass", "360x1800 3PASS", 360, 1800, 3),
      row("360x2400_4pass", "360x2400 4PASS", 360, 2400, 4),
      row("360x3000_5pass", "360x3000 5PASS", 360, 3000, 5),
      row("360x3600_6pass", "360x3600 6PASS", 360, 3600, 6),
      row("720x600_2pass", "720x600 2PASS", 720, 600, 2),
      row("720x1200_4pass", "720x1200 4PASS", 720, 1200, 4),
      row("720x1500_5pass", "720x1500 5PASS", 720, 1500, 5),
      row("720x1800_6pass", "720x1800 6PASS", 720, 1800, 6),
      row("720x2400_8pass", "720x2400 8PASS", 720, 2400, 8),
      // 5 passes, not 10: the id is what older files store.
      row("720x3000_5pass", "720x3000 5PASS", 720, 3000, 5),
      row("720x3600_12pass", "720x3600 12PASS", 720, 3600, 12),
  };
  return table;
}

const std::vector<PrintMode>& q1900_mode_table() {
  static const std::vector<PrintMode> table = {
      row("q1900_360x300_1pass", "360x300 1PASS", 360, 300, 1),
      row("q1900_360x600_2pass", "360x600 2PASS", 360, 600, 2),
      row("q1900_360x900_3pass", "360x900 3PASS", 360, 900, 3),
      row("q1900_360x1200_4pass", "360x1200 4PASS", 360, 1200, 4),
      row("q1900_360x1500_5pass", "360x1500 5PASS", 360, 1500, 5),
      row("q1900_360x1800_6pass", "360x1800 6PASS", 360, 1800, 6),
      row("q1900_360x2100_7pass", "360x2100 7PASS", 360, 2100, 7),
      row("q1900_360x2400_8pass", "360x2400 8PASS", 360, 2400, 8),
      row("q1900_360x3600_12pass", "360x3600 12PASS", 360, 3600, 12),
      row("q1900_720x300_2pass", "720x300 2PASS", 720, 300, 2),
      row("q1900_720x600_4pass", "720x600 4PASS", 720, 600, 4),
      row("q1900_720x900_observed", "720x900 (observed 5-slot)", 720, 900, 6),
      row("q1900_720x1200_observed", "720x1200 (observed 5-slot)", 720, 1200, 8),
      row("q1900_720x1500_10pass", "720x1500 10PASS", 720, 1500, 10),
      row("q1900_720x1800_observed", "720x1800 (observed 5-slot)", 720, 1800, 12),
      row("q1900_720x2400_16pass", "720x2400 16PASS", 720, 2400, 16),
      row("q1900_720x3600_24pass", "720x3600 24PASS", 720, 3600, 24),
  };
  return table;
}

const std::vector<PrintMode>& qx300_mode_table() {
  static const std::vector<PrintMode> table = {
      row("qx300_360x360", "360x360 2PASS", 360, 360, 2),
      row("qx300_360x540", "360x540 3PASS", 360, 540, 3),
      row("qx300_360x720", "360x720 4PASS", 360, 720, 4),
      row("qx300_360x1080", "360x1080 6PASS", 360, 1080, 6),
      row("qx300_360x1440", "360x1440 8PASS", 360, 1440, 8),
      row("qx300_360x2160", "360x2160 12PASS", 360, 2160, 12),
      row("qx300_720x360", "720x360 4PASS", 720, 360, 4),
      row("qx300_720x540", "720x540 6PASS", 720, 540, 6),
      row("qx300_720x720", "720x720 8PASS (QX300 standard)", 720, 720, 8),
      row("qx300_720x1080", "720x1080 12PASS", 720, 1080, 12),
      row("qx300_720x1440", "720x1440 16PASS", 720, 1440, 16),
      row("qx300_720x2160", "720x2160 24PASS", 720, 2160, 24),
  };
  return table;
}

const std::vector<PrintMode>& keenplotter_qx300_mode_table() {
  static const std::vector<PrintMode> table = {
      row("wellprint_m1630_qx300_360x360", "360x360 1PASS (WellPrint / Lancelot M1630)", 360, 360, 1),
      row("wellprint_m1630_qx300_720x360", "720x360 2PASS (WellPrint / Lancelot M1630)", 720, 360, 2),
      row("wellprint_m1630_qx300_360x720", "360x720 2PASS (WellPrint / Lancelot M1630)", 360, 720, 2),
      row("wellprint_m1630_qx300_720x720", "720x720 4PASS (WellPrint / Lancelot M1630)", 720, 720, 4),
      row("wellprint_m1630_qx300_360x1080", "360x1080 3PASS (WellPrint / Lancelot M1630)", 360, 1080, 3),
      // The board's former name survives in this one persisted id.
      row("keenplotter_qx300_720x1080", "720x1080 6PASS (WellPrint / Lancelot M1630)", 720, 1080, 6),
      row("wellprint_m1630_qx300_360x1440", "360x1440 4PASS (WellPrint / Lancelot M1630)", 360, 1440, 4),
      row("wellprint_m1630_qx300_720x1440", "720x1440 8PASS (WellPrint / Lancelot M1630)", 720, 1440, 8),
  };
  return table;
}

// Same ids as two QX300 rows; only the display names differ.
const std::vector<PrintMode>& senyang_qx300_mode_table() {
  static const std::vector<PrintMode> table = {
      row("qx300_720x720", "720x720 8PASS (Senyang QX300)", 720, 720, 8),
      row("qx300_720x1440", "720x1440 16PASS (Senyang QX300)", 720, 1440, 16),
  };
  return table;
}

const std::vector<PrintMode>& byhx_q3900_mode_table() {
  static const std::vector<PrintMode> table = {
      row("byhx_q3900_720x1800_6pass", "720x1800 6PASS (BYHX q3900)", 720, 1800, 6),
  };
  return table;
}

const std::vector<PrintMode>& tavik_r600_mode_table() {
  static const std::vector<PrintMode> table = {
      row("tavik_300x600", "300 x 600 dpi", 300, 600, 1),
      row("tavik_600x600", "600 x 600 dpi", 600, 600, 1),
      row("tavik_1200x600", "1200 x 600 dpi", 1200, 600, 1),
  };
  return table;
}

const std::vector<PrintMode>& tavik_r900_mode_table() {
  static const std::vector<PrintMode> table = {
      row("tavik_600x600", "600 x 600 dpi", 600, 600, 1),
      row("tavik_1200x600", "1200 x 600 dpi", 1200, 600, 1),
      row("tavik_1200x1200", "1200 x 1200 dpi", 1200, 1200, 1),
  };
  return table;
}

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

// The named row, or the first one should an edited table lose it.
const PrintMode& row_or_first(const std::vector<PrintMode>& table, const char* id) {
  const PrintMode* found = find_in(table, id);
  return found ? *found : table.front();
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

const std::vector<PrintMode>& supported_print_modes() { return mode_table(); }

const std::vector<PrintMode>& supported_print_modes(const DeviceSpec& device) {
  if (device.backend == PrinterBackend::TavikR600) return tavik_r600_mode_table();
  if (device.backend == PrinterBackend::TavikR900) return tavik_r900_mode_table();
  switch (device.board) {
    case DeviceBoard::BYHX: return byhx_q3900_mode_table();
    case DeviceBoard::Senyang: return senyang_qx300_mode_table();
    case DeviceBoard::WellPrintM1630: return keenplotter_qx300_mode_table();
    case DeviceBoard::Hoson: break;
  }
  switch (device.head) {
    case PrintHead::QX300: return qx300_mode_table();
    case PrintHead::Q1900: return q1900_mode_table();
    case PrintHead::Q3900: break;
  }
  return mode_table();
}

const PrintMode& default_print_mode() { return row_or_first(mode_table(), "720x1800_6pass"); }

const PrintMode& default_print_mode(const DeviceSpec& device) {
  const auto& table = supported_print_modes(device);
  if (is_tavik_device(device)) return row_or_first(table, "tavik_600x600");
  switch (device.board) {
    case DeviceBoard::BYHX:
    case DeviceBoard::Senyang: return table.front();
    case DeviceBoard::WellPrintM1630: return row_or_first(table, "keenplotter_qx300_720x1080");
    case DeviceBoard::Hoson: break;
  }
  switch (device.head) {
    case PrintHead::QX300: return row_or_first(table, "qx300_720x720");
    case PrintHead::Q1900: return row_or_first(table, "q1900_720x1800_observed");
    case PrintHead::Q3900: break;
  }
  return row_or_first(table, "720x1800_6pass");
}

std::string default_print_mode_id() { return default_print_mode().id; }

std::string default_print_mode_id(const DeviceSpec& device) { return default_print_mode(device).id; }

const PrintMode* find_print_mode_by_id(const DeviceSpec& device, const std::string& id) {
  return find_in(supported_print_modes(device), id);
}

const PrintMode* find_print_mode_by_id(const std::string& id) { return find_in(mode_table(), id); }

bool is_known_print_mode_id(const std::string& id) {
  // The Senyang ids are known through the QX300 table, which holds them too.
  for (const auto* table : {&mode_table(), &q1900_mode_table(), &qx300_mode_table(), &keenplotter_qx300_mode_table(),
                            &byhx_q3900_mode_table()}) {
    if (find_in(*table, id)) return true;
  }
  return false;
}

bool device_supports_print_mode(const DeviceSpec& device, const PrintMode& mode) {
  const auto& table = supported_print_modes(device);
  if (is_tavik_device(device)) {
    // The plug-in's mode is chosen by resolution; passes and depth are fixed.
    const PrintMode* found = find_in(table, mode.id);
    return found && found->x_dpi == mode.x_dpi && found->y_dpi == mode.y_dpi;
  }
  switch (device.board) {
    case DeviceBoard::BYHX: return find_in(table, mode.id) != nullptr;
    case DeviceBoard::Senyang:
    case DeviceBoard::WellPrintM1630: return device.head == PrintHead::QX300 && find_in(table, mode.id) != nullptr;
    case DeviceBoard::Hoson: break;
  }
  // Hoson boards take any mode their table can print at the same resolution
  // and depth, whatever its passes; the Q3900 head follows the same rule over
  // the standard table.
  return find_in(table, mode.id) != nullptr || find_same_resolution(table, mode) != nullptr;
}

PrintMode normalize_print_mode_for_device(const DeviceSpec& device, const PrintMode& mode) {
  const auto& table = supported_print_modes(device);
  if (const PrintMode* found = find_in(table, mode.id)) return *found;
  if (const PrintMode* found = find_same_resolution(table, mode)) return *found;
  return default_print_mode(device);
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
