#include "settings/document/filename_copies_settings.h"

#include "settings/document/settings_readers.h"

namespace dtf {

namespace {

using json = nlohmann::json;

constexpr const char* kPrefix = "filename_copies";

bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

bool filename_copies_from_json_checked(const json& member, FilenameCopiesSettings& settings, std::string& error,
                                       std::vector<std::string>* unrecognized) {
  if (!member.is_object()) return fail(error, "filename_copies must be an object.");
  static constexpr const char* kKeys[] = {"enabled", "position", "markers"};
  if (!reject_unknown_object_keys(member, kKeys, kPrefix, error, unrecognized)) return false;

  FilenameCopiesSettings copy = settings;
  if (!read_optional_bool(member, "enabled", copy.enabled, error, kPrefix)) return false;
  if (member.contains("position")) {
    std::string token;
    if (!read_optional_string(member, "position", token, error, kPrefix)) return false;
    const std::string folded = fold_settings_token(token);
    if (folded == "numberbeforemarker" || folded == "beforemarker" || folded == "numberbefore" || folded == "before") {
      copy.position = FilenameCopiesMarkerPosition::NumberBeforeMarker;
    } else if (folded == "markerbeforenumber") {
      copy.position = FilenameCopiesMarkerPosition::MarkerBeforeNumber;
    } else {
      return fail(error, "filename_copies.position must be number_before_marker or marker_before_number.");
    }
  }
  if (const auto it = member.find("markers"); it != member.end()) {
    if (it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (text.size() > kMaxSettingsStringBytes) return fail(error, "filename_copies.markers is too large.");
      copy.markers = split_filename_copy_markers(text);
    } else if (it->is_array()) {
      std::vector<std::string> markers;
      markers.reserve(it->size());
      for (std::size_t i = 0; i < it->size(); ++i) {
        const json& element = (*it)[i];
        const std::string path = "filename_copies.markers[" + std::to_string(i) + "]";
        if (!element.is_string()) return fail(error, path + " must be a string.");
        const auto& text = element.get_ref<const std::string&>();
        if (text.size() > kMaxSettingsStringBytes) return fail(error, path + " is too large.");
        markers.push_back(text);
      }
      copy.markers = normalize_filename_copy_markers(markers);
    } else {
      return fail(error, "filename_copies.markers must be a string or array.");
    }
  }
  settings = std::move(copy);
  return true;
}

json filename_copies_to_json(const FilenameCopiesSettings& settings) {
  return json{{"enabled", settings.enabled},
              {"position", filename_copies_position_to_string(settings.position)},
              {"markers", normalize_filename_copy_markers(settings.markers)}};
}

}  // namespace dtf
