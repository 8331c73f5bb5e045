#pragma once

// The strip-packing instances of bench/data/nesting/ as nesting input: the
// classic irregular outlines (best known lengths in their README) and the
// guillotine rectangle sets (known optimum). Used by the nesting benchmarks
// and by tests that run on real outlines. Header-only, no test framework.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nesting/geometry/vector_polygon.h"
#include "nesting/vector/vector_nesting.h"

namespace dtf::testing {

struct StripPiece {
  VectorPolygon polygon;  // in nesting units, fixed strip dimension along x, starting at the origin
  std::int32_t demand = 1;
  std::vector<double> rotations;
};

struct StripInstance {
  std::string name;
  double width = 0.0;      // nesting units
  double reference = 0.0;  // optimum or best known length, nesting units
  bool optimum = false;
  double scale = 1.0;  // nesting units per instance unit
  double piece_area = 0.0;
  double gap = 0.0;  // nesting units
  std::vector<StripPiece> pieces;
};

// bench/data/nesting: ZUVRA_NESTING_BENCH_DATA, else found above the running
// executable (build/bin/<exe> -> <tree>/bench/data/nesting).
inline std::filesystem::path strip_data_folder() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("ZUVRA_NESTING_BENCH_DATA"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    const fs::path candidate = dir / "bench" / "data" / "nesting";
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "bench" / "data" / "nesting";
}

// Best known lengths from the table of the outline instances' README:
// "| name | width | best known length | density |".
inline std::map<std::string, double> best_known_lengths(const std::filesystem::path& readme) {
  std::map<std::string, double> out;
  std::ifstream in(readme);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '|')) {
      const auto first = cell.find_first_not_of(' ');
      const auto last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (cells.size() < 4) continue;
    char* end = nullptr;
    const double length = std::strtod(cells[3].c_str(), &end);
    if (end != cells[3].c_str() && length > 0.0) out[cells[1]] = length;
  }
  return out;
}

// Pieces start at the origin, as the engines expect the shapes they are
// given.
inline void add_strip_piece(StripInstance& inst, StripPiece piece) {
  const VectorBounds b = vector_polygon_bounds(piece.polygon);
  for (VectorPoint& p : piece.polygon) {
    p.x -= b.min_x;
    p.y -= b.min_y;
  }
  inst.piece_area += std::fabs(vector_polygon_signed_area(piece.polygon)) * piece.demand;
  inst.pieces.push_back(std::move(piece));
}

inline std::optional<StripInstance> load_strip_instance(const std::filesystem::path& file,
                                                        const std::map<std::string, double>& best_known) {
  std::ifstream in(file);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("items") || !doc.contains("strip_height")) return std::nullopt;
  StripInstance inst;
  inst.name = doc.value("name", file.stem().string());
  const double strip = doc["strip_height"].get<double>();
  // The film case works in inches on sheets tens of inches wide; instances
  // drawn in millimetres are brought to that range so that the engines'
  // absolute tolerances mean the same thing everywhere.
  inst.scale = strip > 200.0 ? 0.01 : 1.0;
  inst.width = strip * inst.scale;
  if (doc.contains("optimum_length")) {
    inst.reference = doc["optimum_length"].get<double>() * inst.scale;
    inst.optimum = true;
  } else if (auto it = best_known.find(inst.name); it != best_known.end()) {
    inst.reference = it->second * inst.scale;
  }
  for (const nlohmann::json& item : doc["items"]) {
    StripPiece piece;
    piece.demand = item.value("demand", 1);
    if (item.contains("allowed_orientations")) {
      piece.rotations = item["allowed_orientations"].get<std::vector<double>>();
    } else if (item.contains("orientation")) {
      piece.rotations = item["orientation"]["rotation"]["angles"].get<std::vector<double>>();
    }
    if (piece.rotations.empty()) piece.rotations = {0.0};
    // The files fix the strip along y; a quarter turn of the whole plane
    // fixes it along x, as on the film, without mirroring any piece.
    for (const nlohmann::json& p : item["shape"]["data"]) {
      const double x = p[0].get<double>() * inst.scale;
      const double y = p[1].get<double>() * inst.scale;
      piece.polygon.push_back({-y, x});
    }
    piece.polygon = vector_nesting_detail::clean_polygon(piece.polygon);
    add_strip_piece(inst, std::move(piece));
  }
  return inst;
}

// Every instance of one sub-folder ("outlines" or "rectangles"), by file
// name.
inline std::vector<StripInstance> load_strip_instances(const std::string& sub) {
  namespace fs = std::filesystem;
  const fs::path folder = strip_data_folder();
  const std::map<std::string, double> best_known = best_known_lengths(folder / "outlines" / "README.md");
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder / sub, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<StripInstance> out;
  for (const fs::path& f : files) {
    if (auto inst = load_strip_instance(f, best_known)) out.push_back(std::move(*inst));
  }
  return out;
}

// The instance as nesting shapes: piece i is "p<i>", with its demand and its
// allowed rotations.
inline std::vector<VectorNestingShape> strip_instance_shapes(const StripInstance& inst) {
  std::vector<VectorNestingShape> shapes;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    VectorNestingShape s;
    s.id = "p" + std::to_string(i);
    s.contour = inst.pieces[i].polygon;
    s.quantity = inst.pieces[i].demand;
    s.rotations = inst.pieces[i].rotations;
    shapes.push_back(std::move(s));
  }
  return shapes;
}

}  // namespace dtf::testing
