// Nesting quality and speed on strip-packing instances.
//
// Reads bench/data/nesting/: rectangle sets cut from a strip by random
// guillotine cuts (known optimum: the strip's length) and the classic
// irregular strip-packing instances (best known lengths in their README).
// Each instance runs once through box nesting and once through vector
// nesting; the counters report the film length reached, the reference
// length, their ratio and the film utilisation (piece area / film area),
// and the benchmark time is the time of one whole nesting run.
//
//   nesting_bench [--benchmark_filter=vector/]   (data folder: next to the
//   source tree of the executable, or ZUVRA_NESTING_BENCH_DATA)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "nesting/box/nesting_layout.h"
#include "nesting/vector/vector_nesting.h"

namespace {

namespace fs = std::filesystem;
using dtf::VectorPoint;
using dtf::VectorPolygon;

struct Piece {
  VectorPolygon polygon;  // in nesting units, fixed strip dimension along x
  std::int32_t demand = 1;
  std::vector<double> rotations;
};

struct Instance {
  std::string name;
  double width = 0.0;      // nesting units
  double reference = 0.0;  // optimum or best known length, nesting units
  bool optimum = false;
  double scale = 1.0;  // nesting units per instance unit
  double piece_area = 0.0;
  std::vector<Piece> pieces;
};

fs::path data_folder() {
  if (const char* env = std::getenv("ZUVRA_NESTING_BENCH_DATA"); env != nullptr && *env != '\0') return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // build/bin/nesting_bench -> <tree>/bench/data/nesting
  for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    const fs::path candidate = dir / "bench" / "data" / "nesting";
    if (fs::is_directory(candidate, ec)) return candidate;
  }
  return fs::path(__FILE__).parent_path() / "data" / "nesting";
}

// Best known lengths from the table of the outline instances' README:
// "| name | width | best known length | density |".
std::map<std::string, double> best_known_lengths(const fs::path& readme) {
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

double ring_area(const VectorPolygon& p) { return std::fabs(dtf::vector_polygon_signed_area(p)); }

std::optional<Instance> load_instance(const fs::path& file, const std::map<std::string, double>& best_known) {
  std::ifstream in(file);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.contains("items") || !doc.contains("strip_height")) return std::nullopt;
  Instance inst;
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
    Piece piece;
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
    piece.polygon = dtf::vector_nesting_detail::clean_polygon(piece.polygon);
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(piece.polygon);
    for (VectorPoint& p : piece.polygon) {
      p.x -= b.min_x;
      p.y -= b.min_y;
    }
    inst.piece_area += ring_area(piece.polygon) * piece.demand;
    inst.pieces.push_back(std::move(piece));
  }
  return inst;
}

double generous_length(const Instance& inst) {
  double length = 0.0;
  for (const Piece& p : inst.pieces) {
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(p.polygon);
    length += std::max(b.max_x, b.max_y) * p.demand;
  }
  return length;
}

void report(benchmark::State& state, const Instance& inst, double length, std::size_t sheets, std::size_t unplaced) {
  state.counters["length"] = length / inst.scale;
  state.counters["reference"] = inst.reference / inst.scale;
  state.counters["ratio"] = inst.reference > 0.0 ? length / inst.reference : 0.0;
  state.counters["util_pct"] = length > 0.0 ? 100.0 * inst.piece_area / (inst.width * length) : 0.0;
  state.counters["sheets"] = static_cast<double>(sheets);
  state.counters["unplaced"] = static_cast<double>(unplaced);
  state.SetLabel(inst.optimum ? "optimum" : "best known");
}

void run_box(benchmark::State& state, const Instance& inst) {
  std::vector<dtf::NestingItem> items;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    const dtf::VectorBounds b = dtf::vector_polygon_bounds(inst.pieces[i].polygon);
    dtf::NestingItem item;
    item.id = "p" + std::to_string(i);
    item.width_in = static_cast<float>(b.max_x - b.min_x);
    item.height_in = static_cast<float>(b.max_y - b.min_y);
    item.quantity = inst.pieces[i].demand;
    items.push_back(std::move(item));
  }
  dtf::NestingLayout layout;
  layout.sheet_width = static_cast<float>(inst.width);
  layout.max_length = static_cast<float>(generous_length(inst));
  layout.gap = 0.0F;
  layout.max_sheets = 40;
  layout.random_seed = 1;
  dtf::NestingResult result;
  for (auto _ : state) {
    result = layout.calculate(items);
    benchmark::DoNotOptimize(result);
  }
  double length = 0.0;
  for (const dtf::Sheet& s : result.sheets) length += s.used_length;
  report(state, inst, length, result.sheets.size(), result.unplaced.size());
}

void run_vector(benchmark::State& state, const Instance& inst) {
  std::vector<dtf::VectorNestingShape> shapes;
  for (std::size_t i = 0; i < inst.pieces.size(); ++i) {
    dtf::VectorNestingShape s;
    s.id = "p" + std::to_string(i);
    s.contour = inst.pieces[i].polygon;
    s.quantity = inst.pieces[i].demand;
    s.rotations = inst.pieces[i].rotations;
    shapes.push_back(std::move(s));
  }
  dtf::VectorNestingConfig config;
  config.sheet_width = inst.width;
  config.max_length = generous_length(inst);
  config.gap = 0.0;
  config.placement_step = 0.05;
  config.max_sheets = 40;
  const dtf::VectorNesting engine(config);
  dtf::VectorNestingResult result;
  for (auto _ : state) {
    result = engine.calculate(shapes);
    benchmark::DoNotOptimize(result);
  }
  double length = 0.0;
  for (const dtf::VectorSheet& s : result.sheets) length += s.used_length;
  report(state, inst, length, result.sheets.size(), result.unplaced.size());
  state.counters["positions"] = static_cast<double>(result.candidate_positions);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = data_folder();
  const std::map<std::string, double> best_known = best_known_lengths(folder / "outlines" / "README.md");
  std::vector<Instance> instances;
  for (const char* sub : {"rectangles", "outlines"}) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder / sub, ec)) {
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
      if (auto inst = load_instance(f, best_known)) instances.push_back(std::move(*inst));
    }
  }
  if (instances.empty()) {
    std::cerr << "nesting_bench: no instances found under " << folder
              << " (set ZUVRA_NESTING_BENCH_DATA to bench/data/nesting)\n";
    return 1;
  }
  for (const Instance& inst : instances) {
    benchmark::RegisterBenchmark(("box/" + inst.name).c_str(), [&inst](benchmark::State& s) { run_box(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("vector/" + inst.name).c_str(),
                                 [&inst](benchmark::State& s) { run_vector(s, inst); })
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
