#pragma once

// The guarded layer between qpdf and the White-structure walker: a document
// opened under a size cap with recovery off, streams decoded under hard byte
// caps, page content joined and tokenised under operand and nesting limits,
// and every qpdf warning or exception turned into one single-line
// diagnostic with the source path removed. Everything here fails by
// throwing; nothing is repaired, retried or skipped.
//
// Internal to the inspector (imaging/pdf_white); not a public interface.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace dtf::pdf_white {

inline constexpr std::uint64_t kMaxInputBytes = 536870912;          // 512 MiB
inline constexpr std::size_t kMaxObjects = 100000;
inline constexpr std::size_t kMaxContentsEntries = 100000;
inline constexpr std::size_t kMaxContainerEntries = 100000;
inline constexpr std::uint64_t kMaxContentStreamBytes = 16777216;   // 16 MiB
inline constexpr std::uint64_t kMaxJoinedContentBytes = 33554432;   // 32 MiB, separators included
inline constexpr std::size_t kMaxOperands = 4096;
inline constexpr unsigned kMaxTokenNesting = 128;

// Byte range of one operation in the joined content of one content() call:
// from its first operand token (or the operator when it has none) to just
// past the operator token.
struct ContentRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

using ContentCallback =
    std::function<void(const std::string& op, std::vector<QPDFObjectHandle>& operands, ContentRange range)>;

// The last stage of a decode: keeps what it receives and refuses the write
// that would take it past `limit`.
class BoundedSink : public Pipeline {
 public:
  explicit BoundedSink(std::uint64_t limit);
  void write(unsigned char const* data, size_t length) override;
  void finish() override {}

  std::uint64_t limit;
  std::vector<unsigned char> bytes;
  // A write was refused for the limit.
  bool overflowed = false;
};

class Document {
 public:
  // Opens and checks the PDF at the UTF-8 path.
  explicit Document(const std::string& path);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Throws when qpdf has recorded any warning or the object count is over
  // its limit.
  void check();

  // Decodes, joins and tokenises a /Contents value (a stream, an array of
  // streams, or null) and calls `callback` once per operation in content
  // order. `stage` labels diagnostics; `capture`, when given, receives the
  // joined text that the ranges index into.
  void content(QPDFObjectHandle contents, const ContentCallback& callback, const std::string& stage,
               std::string* capture);

  // Throws when arrays and dictionaries inside one content token nest
  // deeper than the limit.
  static void validate_token_nesting(QPDFObjectHandle object, unsigned depth);

  QPDF& qpdf() { return qpdf_; }
  const std::string& source() const { return source_; }

  std::uint64_t input_bytes = 0;
  // Decoded content accepted by content() since the last reset, one
  // separator byte per stream included. One budget covers page content,
  // Forms, pattern cells, glyph procedures and annotation appearances.
  std::uint64_t decoded_content_bytes = 0;
  std::vector<QPDFPageObjectHelper> pages;

 private:
  class ContentTokens;

  QPDF qpdf_;
  std::string source_;
};

// Fully decoded bytes of one stream, at most `limit`, or a throw.
std::vector<unsigned char> decode(QPDFObjectHandle stream, std::uint64_t limit, const std::string& stage);

// True when `items` holds exactly `count` PDF numbers, all finite.
bool numbers(const std::vector<QPDFObjectHandle>& items, std::size_t count);

// Entries of an array the walk iterates, refusing containers larger than a
// parser of this document would have accepted.
std::vector<QPDFObjectHandle> bounded_items(QPDFObjectHandle array);
// Keys of a dictionary the walk iterates, in byte-wise order, under the same
// container limit.
std::vector<std::string> bounded_keys(QPDFObjectHandle dictionary);

// The value of `key` in a dictionary (a stream's dictionary for a stream);
// null for anything else. Never lets qpdf warn about a type mismatch.
QPDFObjectHandle dict_get(QPDFObjectHandle object, const std::string& key);

std::string qpdf_warnings(QPDF& qpdf);
std::string qpdf_problem(const QPDFExc& exc);
std::string exception_problem(const std::exception& e, const std::string& source);
// Removes every spelling of the source path and its file name, turns
// control bytes into blanks and cuts the text to `max_bytes`.
std::string diagnostic_text(std::string_view text, const std::string& source, std::size_t max_bytes);

// Test seam: when set, called with true just after an inspection has taken
// the inspector's process-wide mutex and with false just before it lets go.
extern std::atomic<void (*)(bool)> inspection_probe;

// Installs the process-wide decoder limits and the LZW denial. Called once
// per process under the inspector's mutex.
void initialize_qpdf_limits();

}  // namespace dtf::pdf_white
