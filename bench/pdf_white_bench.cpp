// The PDF White-structure inspector on generated pages, next to qpdf
// parsing the same content with a callback that does nothing (the floor
// every walk stands on):
// - a vector page: process rectangles and text, then White rectangles that
//   knock out what lies under them (reported per content operator);
// - an image page: process artwork under one 2000 x 2000 White image
//   (reported in White samples per second).

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "imaging/pdf_white/pdf_white_structure.h"

namespace {

constexpr int kObjects = 4000;

std::string stream_object(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string flate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), 6);
  out.resize(size);
  return out;
}

std::string pdf_file(const std::vector<std::string>& objects) {
  std::string file = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    file += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  return file + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

constexpr int kImageSide = 2000;

struct Page {
  std::string path;
  std::string content;
  std::size_t operators = 0;

  explicit Page(bool image) {
    // Rectangles and text in process colours; text has no quadrilateral of
    // its own, so every later knockout clips it.
    for (int i = 0; i < kObjects; ++i) {
      const int x = (i * 37) % 500, y = (i * 53) % 300;
      content += "0.2 0.4 0.6 0 k " + std::to_string(x) + " " + std::to_string(y) + " 40 30 re f\n";
      operators += 3;
      if (i % 20 == 0) {
        content += "BT /F1 9 Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (label) Tj ET\n";
        operators += 5;
      }
    }
    if (image) {
      content += "q " + std::to_string(kImageSide / 10) + " 0 0 " + std::to_string(kImageSide / 10) +
                 " 0 0 cm /Im Do Q\n";
      operators += 4;
    } else {
      for (int i = 0; i < kObjects / 20; ++i) {
        const int x = (i * 41) % 500, y = (i * 29) % 300;
        content += "/W cs 0.8 scn " + std::to_string(x) + " " + std::to_string(y) + " 20 20 re f\n";
        operators += 4;
      }
    }
    const std::string samples(static_cast<std::size_t>(kImageSide) * kImageSide, '\x80');
    const std::string file = pdf_file({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 400] /Resources << /ColorSpace << /W [/Separation /White "
        "/DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] >> /XObject << /Im 5 0 R >> "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
        stream_object("/Filter /FlateDecode", flate(content)),
        stream_object("/Type /XObject /Subtype /Image /Width " + std::to_string(kImageSide) + " /Height " +
                          std::to_string(kImageSide) + " /ColorSpace /W /BitsPerComponent 8 /Filter /FlateDecode",
                      flate(samples)),
    });
    path = (std::filesystem::temp_directory_path() /
            ("zuvra-pdf-white-bench-" + std::to_string(::getpid()) + (image ? "-image" : "-vector") + ".pdf"))
               .string();
    std::ofstream(path, std::ios::binary) << file;
  }
  ~Page() { std::filesystem::remove(path); }
};

const Page& vector_page() {
  static const Page instance(false);
  return instance;
}

const Page& image_page() {
  static const Page instance(true);
  return instance;
}

void inspect(benchmark::State& state, const Page& p, dtf::PdfWhiteReadMode mode, bool image) {
  for (auto _ : state) {
    dtf::PdfWhiteStructure result = dtf::inspect_pdf_white_structure(p.path, 0, mode);
    if (result.status != 1 || !result.separable) state.SkipWithError(result.reason.c_str());
    benchmark::DoNotOptimize(result);
  }
  const double per_iteration =
      image ? static_cast<double>(kImageSide) * kImageSide : static_cast<double>(p.operators);
  state.counters[image ? "Msample/s" : "Mop/s"] =
      benchmark::Counter(per_iteration * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_QpdfContentParseOnly(benchmark::State& state) {
  struct Ignore : QPDFObjectHandle::ParserCallbacks {
    void handleObject(QPDFObjectHandle, size_t, size_t) override {}
    void handleEOF() override {}
  };
  const Page& p = vector_page();
  for (auto _ : state) {
    QPDF scratch;
    scratch.emptyPDF();
    Ignore ignore;
    QPDFObjectHandle::parseContentStream(scratch.newStream(p.content), &ignore);
  }
  state.counters["Mop/s"] = benchmark::Counter(
      static_cast<double>(p.operators) * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_InspectVectorPage(benchmark::State& state) {
  inspect(state, vector_page(), dtf::PdfWhiteReadMode::Inspect, false);
}
void BM_ExtractVectorPlanAndProcessPage(benchmark::State& state) {
  inspect(state, vector_page(), dtf::PdfWhiteReadMode::ExtractWhitePlanAndProcessPage, false);
}
void BM_ExtractImagePlanAndProcessPage(benchmark::State& state) {
  inspect(state, image_page(), dtf::PdfWhiteReadMode::ExtractWhitePlanAndProcessPage, true);
}

}  // namespace

BENCHMARK(BM_QpdfContentParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectVectorPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractVectorPlanAndProcessPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractImagePlanAndProcessPage)->Unit(benchmark::kMillisecond);
