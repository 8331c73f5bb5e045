// Bounded loading: file limits, stream decoding, content tokenising, the
// process-wide decoders and the diagnostics.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "imaging/pdf_white/pdf_document_internal.h"
#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

using pdf_white::Document;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string reason_of(const std::string& path) {
  return inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::Inspect).reason;
}

// Opens a generated file as a bounded document, with the process-wide
// decoders installed as the entry points install them.
struct OpenDocument {
  explicit OpenDocument(const std::string& bytes) {
    pdf_white::initialize_qpdf_limits();
    write_file(dir / "doc.pdf", bytes);
    document = std::make_unique<Document>((dir / "doc.pdf").string());
  }
  QPDFObjectHandle object(int number) { return document->qpdf().getObjectByID(number, 0); }
  TempDir dir;
  std::unique_ptr<Document> document;
};

TEST(PdfWhiteLoading, FileSizeLimitCountsRealSizesAndMissingFilesSayWhy) {
  TempDir dir;
  const auto at_limit = dir / "at-limit.pdf";
  write_file(at_limit, "");
  std::filesystem::resize_file(at_limit, pdf_white::kMaxInputBytes);  // sparse
  const std::string accepted = reason_of(at_limit.string());
  EXPECT_TRUE(contains(accepted, "qpdf code=")) << accepted;

  const auto over = dir / "over.pdf";
  write_file(over, "");
  std::filesystem::resize_file(over, pdf_white::kMaxInputBytes + 1);
  EXPECT_EQ(reason_of(over.string()), "PDF White: PDF exceeds the512MiB general input limit");

  EXPECT_EQ(reason_of((dir / "missing.pdf").string()), "PDF White: PDF file does not exist");
  EXPECT_EQ(reason_of((dir / "no-folder" / "x.pdf").string()), "PDF White: PDF file does not exist");
  std::filesystem::create_directory(dir / "folder.pdf");
  EXPECT_EQ(reason_of((dir / "folder.pdf").string()), "PDF White: PDF path is not a regular file");

  if (geteuid() != 0) {
    const auto locked = dir / "locked.pdf";
    write_file(locked, one_page_pdf({}));
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(reason_of(locked.string()), "PDF White: PDF file cannot be opened for reading: Permission denied");
  }
}

TEST(PdfWhiteLoading, DamagedFilesGiveQpdfDiagnosticsWithoutThePath) {
  TempDir dir;
  const std::string path = write_pdf(dir, "damaged-artwork.pdf", "%PDF-1.7\n1 0 obj << >> endobj\n");
  const PdfWhiteStructure result = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::ExtractWhitePlan);
  EXPECT_EQ(result.status, 2u);
  EXPECT_FALSE(result.separable);
  EXPECT_TRUE(contains(result.reason, "qpdf code=")) << result.reason;
  EXPECT_FALSE(contains(result.reason, "damaged-artwork")) << result.reason;
  EXPECT_FALSE(contains(result.reason, dir.path().string())) << result.reason;
}

TEST(PdfWhiteLoading, DiagnosticTextRemovesEverySpellingOfTheSourceAndStaysOnOneLine) {
  const std::string source = "/jobs/in/artwork.pdf";
  EXPECT_EQ(pdf_white::diagnostic_text("open /jobs/in/artwork.pdf: failed", source, 512), "open [source]: failed");
  EXPECT_EQ(pdf_white::diagnostic_text("\\jobs\\in\\artwork.pdf and artwork.pdf", source, 512),
            "[source] and [source]");
  EXPECT_EQ(pdf_white::diagnostic_text("line one\nline two\x7F", source, 512), "line one line two ");
  EXPECT_EQ(pdf_white::diagnostic_text("abcdef", source, 3), "abc");
  // A name in the file that spells the path still never shows it.
  OnePage page;
  page.content = "/jobs#2Fin#2Fartwork.pdf cs";
  TempDir dir;
  write_file(dir / "artwork.pdf", one_page_pdf(page));
  const std::string reason = reason_of((dir / "artwork.pdf").string());
  EXPECT_FALSE(contains(reason, "artwork.pdf")) << reason;
}

TEST(PdfWhiteLoading, ContentStreamsAreJoinedWithOneLineFeedEach) {
  OpenDocument doc(pdf_file({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 5 0 R] >>",
      stream_object("", "q"),
      stream_object("/Filter /FlateDecode", flate("Q")),
  }));
  std::vector<std::pair<std::string, pdf_white::ContentRange>> ops;
  std::string joined;
  doc.document->content(
      doc.object(3).getKey("/Contents"),
      [&](const std::string& op, std::vector<QPDFObjectHandle>&, pdf_white::ContentRange range) {
        ops.emplace_back(op, range);
      },
      "page Contents", &joined);
  EXPECT_EQ(joined, "q\nQ\n");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1].first, "Q");
  EXPECT_EQ(ops[1].second.start, 2u);
  EXPECT_EQ(ops[1].second.end, 3u);
  EXPECT_EQ(doc.document->decoded_content_bytes, 4u);

  // Ranges start at the first operand.
  ops.clear();
  OpenDocument operands(one_page_pdf({.content = "  1 0 0 1 5 5 cm"}));
  operands.document->content(
      operands.object(4), [&](const std::string& op, std::vector<QPDFObjectHandle>&, pdf_white::ContentRange range) {
        ops.emplace_back(op, range);
      },
      "page Contents", nullptr);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].second.start, 2u);
  EXPECT_EQ(ops[0].second.end, 16u);

  joined = "unchanged";
  int calls = 0;
  doc.document->content(QPDFObjectHandle::newNull(),
                        [&](const std::string&, std::vector<QPDFObjectHandle>&, pdf_white::ContentRange) { ++calls; },
                        "page Contents", &joined);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(joined, "");
}

TEST(PdfWhiteLoading, StreamDecodingAcceptsExactlyItsLimit) {
  const std::string data(1000, 'x');
  OpenDocument doc(pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                             stream_object("/Filter /FlateDecode", flate(data))}));
  EXPECT_EQ(pdf_white::decode(doc.object(3), 1000, "test").size(), 1000u);
  try {
    pdf_white::decode(doc.object(3), 999, "test");
    FAIL() << "decoding past the limit succeeded";
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    EXPECT_TRUE(contains(text, "PDF White: required stream decoding failed; partial bytes discarded; stage=test"))
        << text;
    EXPECT_TRUE(contains(text, "; filter=/FlateDecode; decoded_limit=999")) << text;
    EXPECT_TRUE(contains(text, "; decode_attempted=1; decoder_returned_success=0")) << text;
    EXPECT_TRUE(contains(text, "; decoded_bytes_before_discard=0")) << text;
    EXPECT_TRUE(contains(text, "exceeds its byte limit")) << text;
  }
}

TEST(PdfWhiteLoading, LzwIsRefusedForTheWholeProcess) {
  OnePage page;
  page.content = "q Q";
  page.content_entries = "/Filter /LZWDecode";
  const std::string reason = inspect_page(page).reason;
  EXPECT_TRUE(contains(reason, "PDF White: required stream decoder is unavailable; stage=page Contents[0]")) << reason;
  EXPECT_TRUE(contains(reason, "; filter=/LZWDecode;")) << reason;
  EXPECT_TRUE(contains(reason, "; decoder_available=0") || contains(reason, "; filtering=0")) << reason;
}

TEST(PdfWhiteLoading, ContentThatInflatesPastItsLimitIsRefused) {
  // About 17 KB of Flate that inflates to one byte over 16 MiB.
  OnePage page;
  TempDir dir;
  std::string file = one_page_pdf(page);
  const std::string bomb = flate(std::string(pdf_white::kMaxContentStreamBytes + 1, ' '));
  file = pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>",
                   stream_object("/Filter /FlateDecode", bomb)});
  const std::string reason = reason_of(write_pdf(dir, "bomb.pdf", file));
  EXPECT_TRUE(contains(reason, "PDF White: required stream decoding failed; partial bytes discarded")) << reason;
  EXPECT_TRUE(contains(reason, "decoded_limit=16777216")) << reason;

  // Streams within their own limit still share one 32 MiB budget.
  const std::string twelve = flate(std::string(12 << 20, ' '));
  file = pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [4 0 R 4 0 R 4 0 R] >>",
                   stream_object("/Filter /FlateDecode", twelve)});
  EXPECT_EQ(reason_of(write_pdf(dir, "budget.pdf", file)), "PDF White: total decoded Contents exceeds32MiB");
}

TEST(PdfWhiteLoading, OperandCountAndTokenNestingAreLimited) {
  struct Case {
    std::string content;
    std::string reason;
  };
  auto zeros = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "0 ";
    return text;
  };
  auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + "1" + std::string(static_cast<std::size_t>(depth), ']'); };
  const std::vector<Case> cases = {
      {zeros(4096) + "n", "invalid or unresolved PDF operator n"},
      {zeros(4097) + "n", "PDF White: operand count limit exceeded"},
      {nested(128) + " 0 d", "complete standard PDF walk found no dedicated White paint"},
      {nested(129) + " 0 d", "PDF White: content nesting limit exceeded"},
  };
  for (const Case& c : cases) {
    OnePage page;
    page.content = c.content;
    EXPECT_EQ(inspect_page(page).reason, c.reason) << c.content.substr(0, 40);
  }
}

TEST(PdfWhiteLoading, ContainersAndCountsBeyondTheParserLimitsAreRefused) {
  OnePage page;
  page.content = "[" + std::string(100000 * 2, ' ') + "] 0 d";
  for (std::size_t i = 1; i < page.content.size() - 6; i += 2) page.content[i] = '1';
  EXPECT_EQ(inspect_page(page).status, 0u);
  page.content.insert(1, "1 ");
  EXPECT_EQ(inspect_page(page).reason,
            "PDF White: incomplete standard content parse; stage=page Contents; content container exceeds 100000 entries");

  page = OnePage{};
  page.contents = "[";
  for (int i = 0; i <= 100000; ++i) page.contents += "4 0 R ";
  page.contents += "]";
  EXPECT_EQ(inspect_page(page).reason, "PDF White: Contents count limit");

  TempDir dir;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
  objects.resize(100001, "null");
  EXPECT_EQ(reason_of(write_pdf(dir, "objects.pdf", pdf_file(objects))), "PDF White: object count limit exceeded");
}

// Reference encoders for the predictor tests: PNG rows with a given filter
// type, TIFF horizontal differencing.
std::string png_encode(const std::string& rows, std::size_t row_bytes, std::size_t bpp) {
  std::string out;
  std::string previous(row_bytes, '\0');
  for (std::size_t r = 0; r * row_bytes < rows.size(); ++r) {
    const std::string row = rows.substr(r * row_bytes, row_bytes);
    const int type = static_cast<int>(r % 5);
    out.push_back(static_cast<char>(type));
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const int x = static_cast<unsigned char>(row[i]);
      const int a = i >= bpp ? static_cast<unsigned char>(row[i - bpp]) : 0;
      const int b = static_cast<unsigned char>(previous[i]);
      const int c = i >= bpp ? static_cast<unsigned char>(previous[i - bpp]) : 0;
      int predicted = 0;
      if (type == 1) predicted = a;
      if (type == 2) predicted = b;
      if (type == 3) predicted = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      }
      out.push_back(static_cast<char>(x - predicted));
    }
    previous = row;
  }
  return out;
}

std::string tiff_encode(const std::string& rows, std::size_t row_bytes, std::size_t colors, unsigned bits) {
  std::string out = rows;
  const std::size_t samples = row_bytes * 8 / bits;
  auto get = [&](const std::string& s, std::size_t row, std::size_t k) -> unsigned {
    if (bits == 16) {
      return (static_cast<unsigned char>(s[row * row_bytes + 2 * k]) << 8) |
             static_cast<unsigned char>(s[row * row_bytes + 2 * k + 1]);
    }
    const std::size_t bit = k * bits;
    return (static_cast<unsigned char>(s[row * row_bytes + bit / 8]) >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
  };
  auto set = [&](std::string& s, std::size_t row, std::size_t k, unsigned v) {
    if (bits == 16) {
      s[row * row_bytes + 2 * k] = static_cast<char>(v >> 8);
      s[row * row_bytes + 2 * k + 1] = static_cast<char>(v);
      return;
    }
    const std::size_t bit = k * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8), mask = (1u << bits) - 1;
    auto& byte = reinterpret_cast<unsigned char&>(s[row * row_bytes + bit / 8]);
    byte = static_cast<unsigned char>((byte & ~(mask << shift)) | ((v & mask) << shift));
  };
  for (std::size_t row = 0; row * row_bytes < rows.size(); ++row) {
    for (std::size_t k = colors; k < samples; ++k) set(out, row, k, get(rows, row, k) - get(rows, row, k - colors));
  }
  return out;
}

TEST(PdfWhiteDecoders, PredictedFlateStreamsDecodeToTheirSamples) {
  std::string rows;
  for (int i = 0; i < 6 * 12; ++i) rows.push_back(static_cast<char>((i * 37 + i / 5) & 0xFF));
  struct Case {
    std::string parms;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"/Predictor 12 /Columns 4 /Colors 3", png_encode(rows, 12, 3)},
      {"/Predictor 15 /Columns 12", png_encode(rows, 12, 1)},
      {"/Predictor 2 /Columns 4 /Colors 3", tiff_encode(rows, 12, 3, 8)},
      {"/Predictor 2 /Columns 6 /BitsPerComponent 16", tiff_encode(rows, 12, 1, 16)},
      {"/Predictor 2 /Columns 24 /Colors 2 /BitsPerComponent 2", tiff_encode(rows, 12, 2, 2)},
      {"/Predictor 2 /Columns 96 /BitsPerComponent 1", tiff_encode(rows, 12, 1, 1)},
  };
  for (const Case& c : cases) {
    OpenDocument doc(pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                               stream_object("/Filter /FlateDecode /DecodeParms << " + c.parms + " >>",
                                             flate(c.encoded))}));
    const std::vector<unsigned char> decoded = pdf_white::decode(doc.object(3), 1 << 20, "test");
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), rows) << c.parms;
  }
}

TEST(PdfWhiteDecoders, OversizedPredictorRowsAndDecoderChainsFailBeforeAllocating) {
  struct Case {
    std::string dict;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2000000000 /Colors 4 >>",
       "PNG predictor rows exceed the 128 MiB decoder memory limit"},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 4000000000 /Colors 4 /BitsPerComponent 16 >>",
       "TIFF predictor row exceeds the 128 MiB decoder memory limit"},
      {"/Filter [" + [] {
         std::string names;
         for (int i = 0; i < 17; ++i) names += "/FlateDecode ";
         return names;
       }() + "]",
       "stream chains more bounded decoders than allowed"},
  };
  for (const Case& c : cases) {
    OpenDocument doc(pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                               stream_object(c.dict, flate("x"))}));
    try {
      pdf_white::decode(doc.object(3), 1 << 20, "test");
      ADD_FAILURE() << c.dict;
    } catch (const std::runtime_error& e) {
      EXPECT_TRUE(contains(e.what(), c.reason)) << e.what();
    }
  }
}

TEST(PdfWhiteDecoders, ObjectStreamsAreReadThroughTheBoundedDecoders) {
  // qpdf writes object streams and a predicted cross-reference stream.
  TempDir dir;
  OnePage page;
  page.resources = "<< /ColorSpace << /W " + kWhiteSpace + " >> >>";
  page.content = "/W cs 1 scn 10 10 50 50 re f";
  const std::string plain = write_pdf(dir, "plain.pdf", one_page_pdf(page));
  {
    QPDF source;
    source.processFile(plain.c_str());
    // qpdf keeps the name's pointer until it writes.
    const std::string packed = (dir / "packed.pdf").string();
    QPDFWriter writer(source, packed.c_str());
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.write();
  }
  ASSERT_TRUE(contains(read_file(dir / "packed.pdf"), "/Predictor 12"));
  const PdfWhiteStructure result =
      inspect_pdf_white_structure((dir / "packed.pdf").string(), 0, PdfWhiteReadMode::ExtractWhitePlan);
  EXPECT_EQ(result.status, 1u) << result.reason;
  EXPECT_EQ(result.paints.size(), 1u);

  // qpdf reads object and cross-reference streams into memory whole;
  // through the bounded decoder a stream inflating past 128 MiB stops there.
  const std::string huge = flate(std::string(134217729, ' '));
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  const std::string bytes = pdf_file({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                                      stream_object("/Filter /FlateDecode", huge)});
  qpdf.processMemoryFile("bomb", bytes.data(), bytes.size());
  EXPECT_ANY_THROW(qpdf.getObjectByID(3, 0).getStreamData(qpdf_dl_specialized));
  const std::vector<QPDFExc> warnings = qpdf.getWarnings();
  ASSERT_FALSE(warnings.empty());
  EXPECT_TRUE(contains(warnings[0].what(), "Flate decoder memory limit exceeded")) << warnings[0].what();
}

}  // namespace
}  // namespace dtf::testing
