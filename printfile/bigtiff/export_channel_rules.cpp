#include "core/foundation/string_util.h"
#include "printfile/bigtiff/export_channel_rules_internal.h"

namespace dtf::print_file_export {

std::string sanitize_ink_name(const std::string& name, std::uint32_t slot) {
  const std::string numbered = "Slot " + std::to_string(std::uint64_t{slot} + 1);
  std::string clean = trim_copy(name);
  if (clean.empty()) return numbered;
  for (char& c : clean) {
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  clean = trim_copy(std::move(clean));
  return clean.empty() ? numbered : clean;
}

std::string compact_ink_key(const std::string& name) {
  std::string key;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c - 'A' + 'a'));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key.push_back(c);
    }
  }
  return key;
}

std::uint32_t process_rank_for_name(const std::string& name) {
  const std::string key = compact_ink_key(name);
  if (key == "c" || key == "cyan") return kRankCyan;
  if (key == "m" || key == "magenta") return kRankMagenta;
  if (key == "y" || key == "yellow") return kRankYellow;
  if (key == "k" || key == "key" || key == "black") return kRankBlack;
  return kRankOther;
}

std::string tiff_ink_name_for_channel(const PrintFileExportChannel& channel) {
  switch (process_rank_for_name(channel.name)) {
    case kRankCyan:
      return "Cyan";
    case kRankMagenta:
      return "Magenta";
    case kRankYellow:
      return "Yellow";
    case kRankBlack:
      return "Black";
    default:
      break;
  }
  const std::string key = compact_ink_key(channel.name);
  if (key == "w" || key == "white" || key == "spotwhite") return "White";
  return sanitize_ink_name(channel.name, channel.slot);
}

bool has_cmyk_process_prefix(const std::vector<PrintFileExportChannel>& channels) {
  if (channels.size() < 4) return false;
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (process_rank_for_name(channels[i].name) != i) return false;
  }
  return true;
}

std::vector<PrintFileExportChannel> enabled_channels(const std::vector<PrintFileExportChannel>& channels,
                                                     const PrintFileConversionAnalysis& analysis) {
  std::vector<PrintFileExportChannel> selected;
  for (const PrintFileExportChannel& channel : channels) {
    if (!channel.enabled) continue;
    const PrintFileDotStats* stats = nullptr;
    for (const PrintFileDotStats& s : analysis.slots) {
      if (s.slot == channel.slot) {
        stats = &s;
        break;
      }
    }
    if (stats == nullptr) continue;
    const std::string& name = channel.name.empty() ? stats->name : channel.name;
    selected.push_back({channel.slot, sanitize_ink_name(name, channel.slot), channel.enabled});
  }
  return selected;
}

}  // namespace dtf::print_file_export
