// The entry points: read modes, the second walk of read mode Inspect, the
// document-level question and the process-wide serialisation.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "imaging/pdf_white/pdf_document_internal.h"
#include "testing/fixtures/pdf_white_test_support.h"

namespace dtf::testing {
namespace {

const std::string kResources = "<< /ColorSpace << /W " + kWhiteSpace + " >> /XObject << /Im 5 0 R >> >>";
const std::string kProcessImage =
    stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "abc");

OnePage white_over_image() {
  OnePage page;
  page.resources = kResources;
  page.content = "q 100 0 0 50 10 20 cm /Im Do Q /W cs 1 scn 10 10 50 50 re f";
  page.objects = {kProcessImage};
  return page;
}

// A document of several pages sharing one content stream per kind.
std::string pages_pdf(const std::vector<std::string>& contents) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::size_t page = objects.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources " + kResources +
                      " /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back(contents[i]);
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return pdf_file(objects);
}

TEST(PdfWhiteInspector, ReadModesDecideWhatComesBack) {
  TempDir dir;
  const std::string path = write_pdf(dir, "white.pdf", one_page_pdf(white_over_image()));

  const PdfWhiteStructure inspect = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::Inspect);
  EXPECT_EQ(inspect.status, 1u);
  EXPECT_TRUE(inspect.uses_white);
  EXPECT_TRUE(inspect.separable);
  EXPECT_FALSE(inspect.plan_ready);
  EXPECT_TRUE(inspect.paints.empty());
  EXPECT_TRUE(inspect.process_page.empty());
  EXPECT_EQ(inspect.reason, "standard PDF structure has a supported finite White plan");

  const PdfWhiteStructure verify = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::VerifySeparation);
  EXPECT_EQ(verify.status, 1u);
  EXPECT_FALSE(verify.plan_ready);
  EXPECT_TRUE(verify.paints.empty());

  const PdfWhiteStructure plan = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::ExtractWhitePlan);
  EXPECT_TRUE(plan.plan_ready);
  EXPECT_EQ(plan.paints.size(), 1u);
  EXPECT_TRUE(plan.process_page.empty());

  const PdfWhiteStructure full = inspect_pdf_white_structure(path, 0, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
  EXPECT_TRUE(full.plan_ready);
  EXPECT_EQ(full.paints.size(), 1u);
  EXPECT_EQ(std::string(full.process_page.begin(), full.process_page.end()).substr(0, 5), "%PDF-");

  // A page without White: complete, separable, a ready (empty) plan and no
  // process page.
  OnePage plain;
  plain.content = "0 0 1 rg 0 0 10 10 re f";
  const PdfWhiteStructure none = inspect_page(plain, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
  EXPECT_EQ(none.status, 0u);
  EXPECT_TRUE(none.separable);
  EXPECT_TRUE(none.plan_ready);
  EXPECT_TRUE(none.paints.empty());
  EXPECT_TRUE(none.process_page.empty());
  EXPECT_EQ(none.reason, "complete standard PDF walk found no dedicated White paint");
}

TEST(PdfWhiteInspector, DocumentMayUseWhiteWhenAnyPageHasOrHidesIt) {
  TempDir dir;
  const std::string process = stream_object("", "0 0 1 rg 0 0 10 10 re f");
  const std::string white = stream_object("", "/W cs 1 scn 0 0 10 10 re f");
  const std::string unknown = stream_object("", "1 2 foo");
  EXPECT_TRUE(pdf_document_may_use_white((dir / "missing.pdf").string()));
  EXPECT_FALSE(pdf_document_may_use_white(write_pdf(dir, "process.pdf", pages_pdf({process, process, process}))));
  EXPECT_FALSE(pdf_document_may_use_white(write_pdf(dir, "empty.pdf", pages_pdf({}))));
  EXPECT_TRUE(pdf_document_may_use_white(write_pdf(dir, "white.pdf", pages_pdf({process, white, process}))));
  EXPECT_TRUE(pdf_document_may_use_white(write_pdf(dir, "unknown.pdf", pages_pdf({process, unknown}))));

  // All pages of one call draw on one decoded-content budget: three pages
  // of 12 MiB each cannot all be walked.
  const std::string large = stream_object("/Filter /FlateDecode", flate(std::string(12 << 20, ' ')));
  const std::string path = write_pdf(dir, "large.pdf", pages_pdf({large, large, large}));
  EXPECT_TRUE(pdf_document_may_use_white(path));
  EXPECT_EQ(inspect_pdf_white_structure(path, 2, PdfWhiteReadMode::Inspect).status, 0u);
}

std::atomic<int> active_inspections{0};
std::atomic<int> most_active{0};
std::atomic<int> entered{0};

void observe(bool entering) {
  if (!entering) {
    --active_inspections;
    return;
  }
  const int now = ++active_inspections;
  int seen = most_active.load();
  while (now > seen && !most_active.compare_exchange_weak(seen, now)) {
  }
  ++entered;
  // Give a competing thread time to try to enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(PdfWhiteInspector, ConcurrentInspectionsRunOneAtATime) {
  TempDir dir;
  const std::string white = write_pdf(dir, "white.pdf", one_page_pdf(white_over_image()));
  OnePage plain;
  plain.content = "0 0 1 rg 0 0 10 10 re f";
  const std::string process = write_pdf(dir, "process.pdf", one_page_pdf(plain));

  pdf_white::inspection_probe.store(&observe);
  constexpr int kThreads = 4;
  constexpr int kRounds = 5;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (t % 2 == 0) {
          const PdfWhiteStructure r =
              inspect_pdf_white_structure(white, 0, PdfWhiteReadMode::ExtractWhitePlanAndProcessPage);
          if (r.status != 1 || r.process_page.empty()) ++wrong;
        } else if (pdf_document_may_use_white(process)) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  pdf_white::inspection_probe.store(nullptr);

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(entered.load(), kThreads * kRounds);
  EXPECT_EQ(most_active.load(), 1);
  EXPECT_EQ(active_inspections.load(), 0);
}

}  // namespace
}  // namespace dtf::testing
