#include "settings/job/job_settings_json.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "settings/devices/tavik_settings.h"

namespace dtf {
namespace {

using nlohmann::json;

bool is_icc_key(std::string_view key) {
  for (const auto known : kJobIccKeys) {
    if (key == known) return true;
  }
  return false;
}

PrinterBackend backend_of(tavik::Model model) {
  return model == tavik::Model::r900 ? PrinterBackend::TavikR900 : PrinterBackend::TavikR600;
}

tavik::Model model_of(PrinterBackend backend) { return tavik_model(DeviceSpec{{}, {}, backend}); }

// A JSON integer within [low, high]; floating-point numbers never count.
bool integer_in_range(const json& value, std::int64_t low, std::int64_t high) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) &&
           static_cast<std::int64_t>(v) >= low && static_cast<std::int64_t>(v) <= high;
  }
  if (!value.is_number_integer()) return false;
  const auto v = value.get<std::int64_t>();
  return v >= low && v <= high;
}

std::size_t count_present(const json& object, std::initializer_list<const char*> keys) {
  std::size_t n = 0;
  for (const char* key : keys) n += object.contains(key) ? 1 : 0;
  return n;
}

[[noreturn]] void refuse(const char* sentence) { throw std::invalid_argument(sentence); }

SavedBoardOutput read_board_output(const json& value) {
  if (!value.is_object() || value.size() != 3) refuse("Invalid saved Board output profile.");
  SavedBoardOutput board;
  board.enabled = value.at("enabled").get<bool>();
  board.path = value.at("path").get<std::string>();
  board.extra_channel_map = value.at("extra_channel_map").get<std::vector<std::string>>();
  IccSettings icc;
  icc.enabled = board.enabled;
  icc.output_profile = board.path;
  icc.output_profile_extra_channel_map = board.extra_channel_map;
  std::string message;
  if (!validate_icc_settings(icc, &message)) {
    throw std::invalid_argument("Invalid saved Board output profile: " + message);
  }
  return board;
}

void read_outputs(const json& outputs, tavik::Model model, TavikPrinterPreferences& entry) {
  constexpr std::int64_t kMaxPmi = std::numeric_limits<std::int32_t>::max();
  for (const auto& item : outputs) {
    if (!item.is_object() || item.size() != 5 || !item.contains("pmi") || !integer_in_range(item["pmi"], 0, kMaxPmi)) {
      refuse("Invalid saved Tavik media output choice.");
    }
    const auto pmi = static_cast<std::int32_t>(item["pmi"].get<std::int64_t>());
    auto mdx_id = item.at("mdx_id").get<std::string>();
    TavikOutputChoice choice;
    choice.enabled = item.at("enabled").get<bool>();
    choice.path = item.at("path").get<std::string>();
    tavik::from_json(item.at("binding"), choice.binding);
    validate_tavik_output_choice(model, pmi, mdx_id, choice);
    if (!entry.outputs.emplace(TavikOutputKey{pmi, std::move(mdx_id)}, std::move(choice)).second) {
      refuse("Duplicate saved Tavik output choice for one printer, mode and media.");
    }
  }
}

TavikPrinterPreferences read_preferences(const json& value, PrinterBackend backend) {
  const std::size_t optional_keys = count_present(value, {"ink_mode", "print_after_rip"});
  if (!value.is_object() || count_present(value, {"settings", "print_mode_id", "outputs"}) != 3 ||
      value.size() != 3 + optional_keys || !value["outputs"].is_array()) {
    refuse("Invalid saved Tavik printer preferences.");
  }
  TavikPrinterPreferences entry;
  tavik::from_json(value.at("settings"), entry.settings);
  entry.print_mode_id = value.at("print_mode_id").get<std::string>();

  if (const auto it = value.find("print_after_rip"); it != value.end()) {
    if (!it->is_boolean()) refuse("Invalid saved Tavik print-after-RIP choice.");
    entry.print_after_rip = it->get<bool>();
  }
  if (const auto it = value.find("ink_mode"); it != value.end()) {
    const std::int32_t pmi = entry.settings.print_mode_index;
    if (!it->is_object() || it->size() != 2 || pmi < 0 || !it->contains("pmi") || !it->contains("value") ||
        !integer_in_range((*it)["pmi"], pmi, pmi) || !integer_in_range((*it)["value"], 0, 2)) {
      refuse("Invalid Tavik ink configuration for the saved print mode.");
    }
    entry.ink_mode = static_cast<std::uint8_t>((*it)["value"].get<std::int64_t>());
  }
  if (find_print_mode_by_id(DeviceSpec{{}, {}, backend}, entry.print_mode_id) == nullptr) {
    refuse("Unknown resolution in the saved Tavik printer preferences.");
  }
  read_outputs(value["outputs"], model_of(backend), entry);
  return entry;
}

json outputs_to_json(const TavikPrinterPreferences& entry) {
  json outputs = json::array();
  // The map's order is the file's order: print-mode index, then media id
  // byte by byte.
  for (const auto& [key, choice] : entry.outputs) {
    json binding;
    tavik::to_json(binding, choice.binding);
    outputs.push_back(json{{"pmi", key.first},
                           {"mdx_id", key.second},
                           {"enabled", choice.enabled},
                           {"path", choice.path},
                           {"binding", std::move(binding)}});
  }
  return outputs;
}

}  // namespace

IccSettings icc_from_json(const json& icc, const IccSettings& base) {
  IccSettings result = base;
  if (!icc.is_object()) return result;
  json extensions = json::object();
  for (const auto& [key, value] : icc.items()) {
    if (!is_icc_key(key)) extensions[key] = value;
  }
  result.preserved_extension_fields = extensions.empty() ? std::string() : extensions.dump();

  const auto take_bool = [&icc](const char* key, bool& field) {
    if (const auto it = icc.find(key); it != icc.end() && it->is_boolean()) field = it->get<bool>();
  };
  const auto take_string = [&icc](const char* key, std::string& field) {
    if (const auto it = icc.find(key); it != icc.end() && it->is_string()) field = it->get<std::string>();
  };
  take_bool("enabled", result.enabled);
  take_bool("use_bpc", result.use_bpc);
  take_string("input_rgb_profile", result.input_rgb_profile);
  take_string("input_cmyk_profile", result.input_cmyk_profile);
  take_string("output_profile", result.output_profile);
  if (const auto it = icc.find("intent"); it != icc.end() && it->is_number_integer()) {
    result.intent = static_cast<IccIntent>(it->get<std::int64_t>());
  }
  if (const auto it = icc.find("output_profile_extra_channel_map"); it != icc.end() && it->is_array()) {
    result.output_profile_extra_channel_map.clear();
    for (const auto& entry : *it) {
      if (entry.is_string()) result.output_profile_extra_channel_map.push_back(entry.get<std::string>());
    }
  }
  return result;
}

json icc_to_json(const IccSettings& icc) {
  std::string message;
  if (!validate_icc_settings(icc, &message)) throw std::runtime_error("Invalid ICC settings: " + message);
  json out = json::object();
  if (!icc.preserved_extension_fields.empty()) {
    out = json::parse(icc.preserved_extension_fields);
    if (!out.is_object()) throw std::runtime_error("Preserved ICC extension fields must be a JSON object.");
  }
  out["enabled"] = icc.enabled;
  out["input_rgb_profile"] = icc.input_rgb_profile;
  out["input_cmyk_profile"] = icc.input_cmyk_profile;
  out["output_profile"] = icc.output_profile;
  out["output_profile_extra_channel_map"] = icc.output_profile_extra_channel_map;
  out["intent"] = icc.intent;
  out["use_bpc"] = icc.use_bpc;
  return out;
}

TavikPrinterPreferencesMap read_tavik_printers(const json& value, std::optional<SavedBoardOutput>* board_output) {
  const bool has_board_output = value.is_object() && value.contains("board_output");
  // The key count is judged before the keys are looked up, so an object
  // with a stray key in place of "schema" or "models" reaches the lookup
  // and fails there with the library's missing-key error.
  if (!value.is_object() || value.size() != (has_board_output ? 3u : 2u) ||
      !integer_in_range(value.at("schema"), 1, 1) || !value.at("models").is_object()) {
    refuse("Unsupported saved Tavik printer preferences. Edit or restore the saved settings.");
  }
  if (has_board_output) {
    SavedBoardOutput board = read_board_output(value["board_output"]);
    if (board_output != nullptr) *board_output = std::move(board);
  }
  TavikPrinterPreferencesMap printers;
  for (const auto& [token, entry] : value["models"].items()) {
    const PrinterBackend backend = backend_of(tavik::parse_model(token));
    printers[backend] = read_preferences(entry, backend);
  }
  return printers;
}

json tavik_printers_to_json(const TavikPrinterPreferencesMap& printers,
                            const std::optional<SavedBoardOutput>& board_output) {
  json models = json::object();
  for (const auto& [backend, entry] : printers) {
    json item{{"print_mode_id", entry.print_mode_id}, {"outputs", outputs_to_json(entry)}};
    tavik::to_json(item["settings"], entry.settings);
    if (entry.print_after_rip) item["print_after_rip"] = *entry.print_after_rip;
    if (entry.ink_mode) item["ink_mode"] = json{{"pmi", entry.settings.print_mode_index}, {"value", *entry.ink_mode}};
    models[tavik::model_token(model_of(backend))] = std::move(item);
  }
  json out{{"schema", 1}, {"models", std::move(models)}};
  if (board_output) {
    out["board_output"] = json{{"enabled", board_output->enabled},
                               {"path", board_output->path},
                               {"extra_channel_map", board_output->extra_channel_map}};
  }
  return out;
}

bool binding_matches_tavik_output(const tavik::ProfileBinding& binding, tavik::Model model,
                                  std::int32_t print_mode_index, const std::string& mdx_id,
                                  const std::string& output_profile) {
  if (binding.pmi < 0) return true;
  return binding.model == model && binding.pmi == print_mode_index && binding.mdx_id == mdx_id &&
         binding.path == output_profile;
}

}  // namespace dtf
