#include "sdk/resgen/resource_set.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "sdk/resgen/command_resource_writer.h"
#include "sdk/resgen/dot_count_resource.h"

namespace dtf::sdk_resgen {

namespace fs = std::filesystem;

std::string modules_ini_text(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "// Synthetic SDK configuration written by sdk_resgen; paths are relative to this file.\n";
  for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
  return text;
}

std::string print_mode_index_name(Series series) { return series == Series::ru54 ? "TVHD_PM54.tdf" : "TVHD_PM51.tdf"; }

std::string added_media_index_name(Series series) {
  return series == Series::ru54 ? "tvmc54/tvmc_pmi.tdf" : "tvmc51/tvmc_pmi.tdf";
}

std::string command_resource_name(Series series) { return series == Series::ru54 ? "TVHD_CM54.bin" : "TVHD_CM51.bin"; }

std::string modules_ini_name(Series series) { return series == Series::ru54 ? "modules.ini" : "modules_za51.ini"; }

std::string dot_count_resource_name(Series series) { return series == Series::ru54 ? "TVAN_DC54.rsc" : "TVAN_DC51.rsc"; }

std::vector<GeneratedFile> synthetic_resource_set() {
  std::vector<GeneratedFile> files;
  for (Series series : {Series::ru54, Series::za51}) {
    files.push_back({print_mode_index_name(series),
                     encode_tdff_document(build_print_mode_index(synthetic_print_mode_index(series)), 0)});
    files.push_back({added_media_index_name(series),
                     encode_tdff_document(build_print_mode_index(synthetic_added_media_index(series)), 0)});
    files.push_back({command_resource_name(series), encode_command_resource(synthetic_command_resource(series))});
    const std::string ini = modules_ini_text({
        {"CR", "./" + command_resource_name(series)},
        {"PM", "./" + print_mode_index_name(series)},
        {"HT_ThreadNum", "4"},
        {"DefSpoolType", "0"},
    });
    files.push_back({modules_ini_name(series), std::vector<uint8_t>(ini.begin(), ini.end())});
  }
  // The dot-count libraries' resources: the 54-series form with two-byte
  // value counts, the older one-byte form that the 51-series build reads.
  DotCountResource dot_count = synthetic_dot_count_resource(0);
  files.push_back({dot_count_resource_name(Series::ru54), encode_dot_count_resource(dot_count)});
  dot_count.major = 1;
  files.push_back({dot_count_resource_name(Series::za51), encode_dot_count_resource(dot_count)});
  return files;
}

void write_resource_set(const std::string& folder) { write_generated_files(folder, synthetic_resource_set()); }

void write_generated_files(const std::string& folder, const std::vector<GeneratedFile>& files) {
  for (const GeneratedFile& file : files) {
    const fs::path target = fs::path(folder) / file.name;
    fs::create_directories(target.parent_path());
    const fs::path temporary = target.string() + ".tmp";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, target);
  }
}

}  // namespace dtf::sdk_resgen
