// zuvra_sample_job [--artwork-only] [output-folder]: the whole job on artwork it draws
// itself. Writes a round logo, a badge and a photograph at 300 dpi, nests
// copies of them on 23 in film with the box nesting, rips the sheets with
// the default settings and reads every print file back.
//
// The artwork is generated rather than shipped so that a fresh clone runs
// the job with no data from anywhere else, and so that each piece exercises
// a different part of the RIP: soft alpha edges and a transparent ground
// (white underbase and choke), flat white and near-black areas (white
// generation, K), and a photograph through the TIFF reader.

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/foundation/logger.h"
#include "imaging/formats/png/png_io.h"
#include "nesting/box/nesting_layout.h"
#include "rip/board_file/print_file_format.h"
#include "rip/board_file/print_file_inspector.h"
#include "rip/driver/sheet_pipeline.h"
#include "settings/colour/icc_settings.h"
#include "settings/document/rip_settings.h"
#include "settings/job/job_settings.h"
#include "settings/job/output_channels.h"
#include "settings/print_modes/print_mode_catalogue.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDpi = 300.0f;
constexpr double kPi = 3.14159265358979323846;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight colour, 0..1
};

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double mix(double a, double b, double t) { return a + (b - a) * t; }
Rgba mix(const Rgba& a, const Rgba& b, double t) {
  return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t), mix(a.a, b.a, t)};
}
Rgba rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1.0}; }

Rgba hsv(double h, double s, double v) {
  const double c = v * s;
  const double hp = std::fmod(h < 0 ? h + 360.0 : h, 360.0) / 60.0;
  const double x = c * (1.0 - std::fabs(std::fmod(hp, 2.0) - 1.0));
  const std::array<std::array<double, 3>, 6> sector = {
      {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}}};
  const auto& s3 = sector[static_cast<std::size_t>(std::min(hp, 5.999))];
  const double m = v - c;
  return {s3[0] + m, s3[1] + m, s3[2] + m, 1.0};
}

// A repeatable per-pixel value in [-1, 1]: grain that is the same on every
// run, so the artwork files are too.
double grain(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<double>(h & 0xFFFF) / 32767.5 - 1.0;
}

// Renders a shape function (pixel-space point to straight colour) into
// 8-bit straight RGBA. Edges are anti-aliased by averaging a 4 x 4 grid of
// samples per pixel in premultiplied form, which keeps dark fringes out of
// half-covered edge pixels.
std::vector<std::uint8_t> render(std::uint32_t w, std::uint32_t h, const std::function<Rgba(double, double)>& shade) {
  constexpr int kGrid = 4;
  std::vector<std::uint8_t> out(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kGrid; ++sy) {
        for (int sx = 0; sx < kGrid; ++sx) {
          const Rgba c = shade(x + (sx + 0.5) / kGrid, y + (sy + 0.5) / kGrid);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* p = out.data() + (std::size_t{y} * w + x) * 4;
      const auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0)); };
      if (a > 0) {
        p[0] = byte(r / a);
        p[1] = byte(g / a);
        p[2] = byte(b / a);
      }
      p[3] = byte(a / (kGrid * kGrid));
    }
  }
  return out;
}

void write_png(const fs::path& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  std::string error;
  if (!dtf::write_png_libpng(path.string(), w, h, kDpi, rgba, &error)) {
    throw std::runtime_error("cannot write " + path.string() + ": " + error);
  }
}

// A round logo on a transparent ground: a colour-wheel rim, a white ring
// and a dark disc with a warm sun in it.
void write_logo(const fs::path& path, float size_in) {
  const std::uint32_t n = static_cast<std::uint32_t>(std::lround(size_in * kDpi));
  const double c = n / 2.0;
  const double radius = c - 2.0;
  const Rgba clear{};
  const Rgba white = rgb(255, 255, 255);
  const Rgba navy = rgb(22, 26, 64);
  write_png(path, n, n, render(n, n, [&](double x, double y) {
              const double d = std::hypot(x - c, y - c) / radius;
              if (d > 1.0) return clear;
              if (d > 0.78) return hsv(std::atan2(y - c, x - c) * 180.0 / kPi, 0.9, 1.0);
              if (d > 0.68) return white;
              if (d > 0.36) return navy;
              return mix(rgb(255, 226, 60), rgb(244, 110, 24), d / 0.36);
            }));
}

// A rounded badge: a near-black frame, a white upper panel with a dark
// emblem and lettering bars, and diagonal rainbow stripes below.
void write_badge(const fs::path& path, float width_in, float height_in) {
  const std::uint32_t w = static_cast<std::uint32_t>(std::lround(width_in * kDpi));
  const std::uint32_t h = static_cast<std::uint32_t>(std::lround(height_in * kDpi));
  const double corner = 0.3 * kDpi;
  const double frame = 0.12 * kDpi;
  const std::array<Rgba, 6> stripes = {rgb(228, 40, 48), rgb(247, 146, 30), rgb(250, 220, 40),
                                       rgb(40, 170, 80), rgb(30, 110, 200), rgb(130, 60, 170)};
  write_png(path, w, h, render(w, h, [&](double x, double y) {
              // Signed distance to the rounded rectangle, negative inside.
              const double qx = std::fabs(x - w / 2.0) - (w / 2.0 - corner);
              const double qy = std::fabs(y - h / 2.0) - (h / 2.0 - corner);
              const double edge = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) +
                                  std::min(std::max(qx, qy), 0.0) - corner;
              if (edge > 0.0) return Rgba{};
              if (edge > -frame) return rgb(24, 24, 28);
              if (y < h * 0.55) {
                const double e = std::hypot(x - h * 0.3, y - h * 0.3);
                if (e < h * 0.16) return e < h * 0.1 ? rgb(250, 220, 40) : rgb(16, 16, 20);
                // Two dark bars where a name and a slogan would go.
                const bool name = y > h * 0.18 && y < h * 0.27 && x > h * 0.6 && x < w - h * 0.2;
                const bool slogan = y > h * 0.34 && y < h * 0.39 && x > h * 0.6 && x < w - h * 0.6;
                return name || slogan ? rgb(30, 34, 60) : rgb(255, 255, 255);
              }
              const auto band = static_cast<std::size_t>(std::floor((x + y) / (0.25 * kDpi)));
              return stripes[band % stripes.size()];
            }));
}

// A landscape photograph as an RGB TIFF: sky, sun glow, two mountain
// ridges and a meadow, with fine grain so screening sees texture. Eight bits
// a sample, the depth the TIFF reader takes.
void write_photo_tiff(const fs::path& path, float width_in, float height_in) {
  const std::uint32_t w = static_cast<std::uint32_t>(std::lround(width_in * kDpi));
  const std::uint32_t h = static_cast<std::uint32_t>(std::lround(height_in * kDpi));
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) throw std::runtime_error("cannot create " + path.string());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, kDpi);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, kDpi);

  std::vector<std::uint8_t> row(std::size_t{w} * 3);
  bool ok = true;
  for (std::uint32_t y = 0; y < h && ok; ++y) {
    const double v = (y + 0.5) / h;
    for (std::uint32_t x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w;
      const double far_ridge = 0.42 + 0.06 * std::sin(u * 9.0 + 1.0) + 0.03 * std::sin(u * 23.0);
      const double near_ridge = 0.58 + 0.05 * std::sin(u * 5.0 + 2.5) + 0.02 * std::sin(u * 31.0 + 0.7);
      Rgba c;
      if (v < far_ridge) {
        c = mix(rgb(20, 60, 150), rgb(250, 170, 110), std::pow(v / far_ridge, 1.6));
        const double sun = std::hypot((u - 0.7) * width_in / height_in, v - 0.3);
        c = mix(c, rgb(255, 245, 200), clamp01(1.0 - sun / 0.18) * 0.9);
      } else if (v < near_ridge) {
        c = mix(rgb(90, 70, 130), rgb(50, 40, 90), (v - far_ridge) / (near_ridge - far_ridge));
      } else {
        const double field = 0.5 + 0.5 * std::sin(u * 14.0 + v * 30.0) * std::sin(v * 11.0);
        c = mix(mix(rgb(120, 180, 60), rgb(30, 90, 30), (v - near_ridge) / (1.0 - near_ridge)), rgb(200, 190, 60),
                field * 0.35);
      }
      const double noise = grain(x, y) * 0.012;
      row[std::size_t{x} * 3 + 0] = static_cast<std::uint8_t>(std::lround(clamp01(c.r + noise) * 255.0));
      row[std::size_t{x} * 3 + 1] = static_cast<std::uint8_t>(std::lround(clamp01(c.g + noise) * 255.0));
      row[std::size_t{x} * 3 + 2] = static_cast<std::uint8_t>(std::lround(clamp01(c.b + noise) * 255.0));
    }
    ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  }
  TIFFClose(tif);
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Artwork {
  std::string id;
  fs::path path;
  float width_in;
  float height_in;
  int copies;
};

std::vector<Artwork> write_artwork(const fs::path& folder) {
  fs::create_directories(folder);
  const std::vector<Artwork> art = {
      {"logo", folder / "logo.png", 3.0f, 3.0f, 5},
      {"badge", folder / "badge.png", 4.0f, 2.5f, 2},
      {"photo", folder / "photo.tif", 6.0f, 4.0f, 1},
  };
  // Reused copies are screened with a pattern phase taken from their file's
  // identity, modification time included. Leaving unchanged artwork
  // untouched keeps repeated runs byte-identical.
  const auto publish = [](const fs::path& path, const auto& draw) {
    const fs::path fresh = path.string() + ".new";
    draw(fresh);
    if (fs::exists(path) && file_bytes(path) == file_bytes(fresh)) {
      fs::remove(fresh);
    } else {
      fs::rename(fresh, path);
    }
  };
  publish(art[0].path, [&](const fs::path& p) { write_logo(p, art[0].width_in); });
  publish(art[1].path, [&](const fs::path& p) { write_badge(p, art[1].width_in, art[1].height_in); });
  publish(art[2].path, [&](const fs::path& p) { write_photo_tiff(p, art[2].width_in, art[2].height_in); });
  return art;
}

std::vector<dtf::Sheet> nest(const std::vector<Artwork>& art, const dtf::JobSettings& job) {
  dtf::NestingLayout layout;
  layout.sheet_width = job.sheet_width_in - job.sheet_margin_left_in - job.sheet_margin_right_in;
  layout.max_length = job.max_length_in;
  layout.gap = job.nesting_gap_in;
  // A fixed seed: the same layout on every run.
  layout.random_seed = 1;
  std::vector<dtf::NestingItem> items;
  for (const Artwork& a : art) {
    dtf::NestingItem item;
    item.id = item.title = a.id;
    item.source_path = a.path.string();
    item.width_in = a.width_in;
    item.height_in = a.height_in;
    item.quantity = a.copies;
    items.push_back(item);
  }
  dtf::NestingResult result = layout.calculate(items);
  if (!result.unplaced.empty()) {
    throw std::runtime_error("nesting left " + result.unplaced.front().id + " off the film: " +
                             result.unplaced.front().reason);
  }
  return std::move(result.sheets);
}

std::string fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::string mebibytes(std::uint64_t bytes) { return fixed(static_cast<double>(bytes) / 1048576.0, 1) + " MiB"; }

const char* header_layout(const dtf::PrintFileInspection& file) {
  if (file.magic == dtf::kByhxPrintFileMagic) return "BYHX header";
  if (file.field24 == dtf::kWellPrintBoardWord) return "WellPrint header";
  return "standard header";
}

// Reads the file back without trusting the writer; false when it is not a
// whole print file.
bool report_print_file(const std::string& path, const dtf::JobSettings& job) {
  const dtf::PrintFileBodyInspection body = dtf::inspect_print_file_body(path, 0);
  const dtf::PrintFileInspection& file = body.inspection;
  std::printf("print     %s\n", path.c_str());
  if (!file.header_valid) {
    std::printf("  not a print file: %s\n", file.error.c_str());
    return false;
  }
  std::string head = dtf::print_head_to_string(job.device.head);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
  std::printf("  board     %s, %s head, %s (%s, %u bytes)\n", dtf::device_board_to_string(job.device.board),
              head.c_str(), job.print_mode.id.c_str(), header_layout(file),
              file.header_size);
  const double w_in = static_cast<double>(file.width) / file.x_dpi;
  const double h_in = static_cast<double>(file.height) / file.y_dpi;
  std::printf("  size      %u x %u px at %u x %u dpi = %s x %s mm (%s x %s in)\n", file.width, file.height, file.x_dpi,
              file.y_dpi, fixed(w_in * 25.4, 1).c_str(), fixed(h_in * 25.4, 1).c_str(), fixed(w_in, 2).c_str(),
              fixed(h_in, 2).c_str());
  // Slot s carries the ink of entry s of the job's map as the device
  // completes it, which is what the RIP hands the writer.
  const std::vector<dtf::OutputChannelAssignment> map =
      dtf::normalize_output_channel_map(job.device, job.output_channel_map);
  std::string channels;
  for (std::size_t s = 0; s < body.slots.size(); ++s) {
    const std::string name =
        s < map.size() ? dtf::output_channel_assignment_to_string(map[s]) : "slot " + std::to_string(s);
    channels += " " + name + " " + fixed(body.slots[s].ratio * 100.0, 0) + "%";
  }
  std::printf("  channels  %u; bytes with drops:%s\n", file.channels, channels.c_str());
  std::printf("  file      %s (%llu bytes); body %s its header\n", mebibytes(file.file_size).c_str(),
              static_cast<unsigned long long>(file.file_size), file.body_matches ? "matches" : "DOES NOT match");
  if (!file.body_matches) std::printf("  %s\n", file.error.c_str());
  if (!body.body_error.empty()) std::printf("  %s\n", body.body_error.c_str());
  return file.body_matches && body.body_error.empty();
}

// Every log line of the run goes to one file in the output folder, so the
// console keeps to progress and results; a failure names the file.
class LogFile {
 public:
  explicit LogFile(const fs::path& path) : out_(path, std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot create " + path.string());
    id_ = dtf::Logger::instance().add_sink([this](dtf::LogLevel, const std::string& line) { write(line); });
  }
  ~LogFile() { dtf::Logger::instance().remove_sink(id_); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void write(const std::string& line) {
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
  }

 private:
  std::mutex mutex_;  // the pipeline logs from its worker threads
  std::ofstream out_;
  std::uint64_t id_ = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int run(const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  fs::create_directories(folder);
  LogFile log(folder / "rip.log");

  const dtf::RipSettings settings;
  const dtf::IccSettings icc;
  const dtf::JobSettings job = dtf::make_job_settings(settings, icc);

  const std::vector<Artwork> art = write_artwork(folder / "artwork");
  for (const Artwork& a : art) {
    std::printf("artwork   %s  %s x %s in at %.0f dpi, %d %s\n", a.path.string().c_str(), fixed(a.width_in, 1).c_str(),
                fixed(a.height_in, 1).c_str(), kDpi, a.copies, a.copies == 1 ? "copy" : "copies");
  }

  const std::vector<dtf::Sheet> sheets = nest(art, job);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    std::printf("nesting   sheet %zu: %zu copies on %s x %s in film, gap %s in\n", i + 1, sheets[i].items.size(),
                fixed(job.sheet_width_in, 0).c_str(), fixed(sheets[i].used_length, 2).c_str(),
                fixed(job.nesting_gap_in, 2).c_str());
  }

  const auto rip_start = std::chrono::steady_clock::now();
  int printed_decile = -1;
  dtf::PipelineCallbacks callbacks;
  callbacks.log = [&](const std::string& line) { log.write(line); };
  callbacks.progress = [&](const dtf::ProgressInfo& p) {
    const int decile = static_cast<int>(std::clamp(p.percent, 0.0f, 100.0f) / 10.0f);
    if (decile <= printed_decile) return;
    printed_decile = decile;
    std::printf("rip       %3d%%  %5.1f s  %s\n", decile * 10, seconds_since(rip_start), p.message.c_str());
    std::fflush(stdout);
  };
  const std::vector<std::string> outputs =
      dtf::run_sheet_pipeline(sheets, (folder / "sample-sheet").string(), settings, icc, callbacks, &job,
                              job.sheet_width_in, "", true);
  if (printed_decile < 10) std::printf("rip       100%%  %5.1f s  Done\n", seconds_since(rip_start));

  bool whole = true;
  for (const std::string& path : outputs) whole = report_print_file(path, job) && whole;
  std::printf("log       %s\n", (folder / "rip.log").string().c_str());
  if (!whole) {
    std::fflush(stdout);
    std::fprintf(stderr, "zuvra_sample_job: a print file does not match its header\n");
    return 1;
  }
  std::printf("done in %.1f s\n", seconds_since(start));
  return 0;
}

}  // namespace

// Reads print files back with the inspector, independent of whatever made
// them (the desktop program's seed run in scripts/run-sample).
int inspect(int count, char** paths) {
  const dtf::RipSettings settings;
  const dtf::JobSettings job = dtf::make_job_settings(settings, dtf::IccSettings{});
  bool whole = count > 0;
  for (int i = 0; i < count; ++i) whole = report_print_file(paths[i], job) && whole;
  return whole ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--inspect") return inspect(argc - 2, argv + 2);
  // "--artwork-only <folder>" draws the artwork and stops: what the desktop
  // program is started with when a display is present.
  const bool artwork_only = argc > 1 && std::string(argv[1]) == "--artwork-only";
  if (artwork_only) {
    ++argv;
    --argc;
  }
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc > 2 || first == "-h" || first == "--help") {
    std::fprintf(argc > 2 ? stderr : stdout,
                 "usage: zuvra_sample_job [--artwork-only] [output-folder]\n"
                 "       zuvra_sample_job --inspect print-file...\n"
                 "Draws sample artwork, nests it on 23 in film, rips it with the default settings\n"
                 "and checks the print files. The folder defaults to ./sample-job.\n"
                 "With --artwork-only it draws the artwork and prints the logo's path.\n"
                 "With --inspect it reads print files back and reports them.\n");
    return argc > 2 ? 2 : 0;
  }
  const fs::path folder = first.empty() ? fs::path("sample-job") : fs::path(first);
  try {
    if (artwork_only) {
      const std::vector<Artwork> art = write_artwork(folder);
      std::printf("%s\n", art.front().path.string().c_str());
      return 0;
    }
    return run(folder);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zuvra_sample_job: %s\n", e.what());
  } catch (...) {
    std::fflush(stdout);
    std::fprintf(stderr, "zuvra_sample_job: unexpected failure\n");
  }
  std::error_code ec;
  if (fs::exists(folder / "rip.log", ec)) std::fprintf(stderr, "see %s\n", (folder / "rip.log").string().c_str());
  return 1;
}
