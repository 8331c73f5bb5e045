#include "imaging/pdf_white/pdf_document_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <qpdf/FileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace dtf::pdf_white {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string errno_text(int err) { return std::generic_category().message(err); }

// Replaces every occurrence of `needle`, resuming after each insertion so
// that a needle inside "[source]" cannot match again.
void replace_all(std::string& text, const std::string& needle) {
  static const std::string kSource = "[source]";
  if (needle.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(needle, pos)) != std::string::npos) {
    text.replace(pos, needle.size(), kSource);
    pos += kSource.size();
  }
}

std::string filter_name_text(QPDFObjectHandle name, const std::string& file) {
  return name.isName() ? diagnostic_text(name.getName(), file, 64) : std::string("invalid");
}

std::string filter_description(QPDFObjectHandle filter, const std::string& file) {
  if (filter.isNull()) return "none";
  if (filter.isName()) return filter_name_text(filter, file);
  if (!filter.isArray()) return "invalid";
  const int count = filter.getArrayNItems();
  std::string text = "[";
  for (int i = 0; i < count && i < 8; ++i) {
    if (i > 0) text += ",";
    text += filter_name_text(filter.getArrayItem(i), file);
  }
  if (count > 8) text += ",additional_filters=" + std::to_string(count - 8);
  return text + "]";
}

std::string declared_length_text(QPDFObjectHandle dict) {
  try {
    QPDFObjectHandle length = dict_get(dict, "/Length");
    return "; declared_encoded_bytes=" + (length.isInteger() ? std::to_string(length.getIntValue()) : "unknown");
  } catch (const std::exception&) {
    return "; declared_encoded_bytes=unavailable";
  }
}

bool is_pdf_whitespace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool is_pdf_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// qpdf 11 parses a whole array or dictionary of content before it hands the
// token over, and it has no container-size limit of its own: a 32 MiB
// content stream holding one array of millions of numbers would be
// materialised as millions of objects. This scan finds such containers
// before qpdf parses anything. It follows the content syntax closely enough
// to count container entries (strings, comments and inline image data are
// skipped); it never decides what the content means.
bool containers_within_limit(std::string_view text) {
  // Entries per open container; levels beyond this depth are not counted
  // (qpdf refuses nesting that deep on its own).
  constexpr std::size_t kTrackedDepth = 512;
  std::vector<std::uint32_t> counts;
  std::vector<bool> is_dict;
  std::size_t depth = 0;
  const std::size_t n = text.size();
  auto count_entry = [&]() {
    if (depth == 0 || depth > kTrackedDepth) return true;
    const std::uint32_t limit = is_dict[depth - 1] ? 2 * kMaxContainerEntries : kMaxContainerEntries;
    return ++counts[depth - 1] <= limit;
  };
  auto open = [&](bool dict) {
    ++depth;
    if (depth <= kTrackedDepth) {
      counts.push_back(0);
      is_dict.push_back(dict);
    }
  };
  auto close = [&]() {
    if (depth == 0) return;
    if (depth <= kTrackedDepth) {
      counts.pop_back();
      is_dict.pop_back();
    }
    --depth;
  };
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (is_pdf_whitespace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '(') {
      if (!count_entry()) return false;
      int parens = 0;
      for (; i < n; ++i) {
        if (text[i] == '\\') {
          ++i;
        } else if (text[i] == '(') {
          ++parens;
        } else if (text[i] == ')' && --parens == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      if (!count_entry()) return false;
      open(true);
      i += 2;
    } else if (c == '<') {
      if (!count_entry()) return false;
      while (i < n && text[i] != '>') ++i;
      ++i;
    } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
      close();
      i += 2;
    } else if (c == '[') {
      if (!count_entry()) return false;
      open(false);
      ++i;
    } else if (c == ']') {
      close();
      ++i;
    } else if (c == ')' || c == '>' || c == '{' || c == '}') {
      if (!count_entry()) return false;
      ++i;
    } else {
      // A name (its slash included) or a regular word.
      const std::size_t begin = i;
      ++i;
      while (i < n && !is_pdf_whitespace(text[i]) && !is_pdf_delimiter(text[i])) ++i;
      if (!count_entry()) return false;
      if (depth == 0 && text.substr(begin, i - begin) == "ID") {
        // Inline image data: binary up to the first "EI" standing alone.
        std::size_t p = i + 1;
        for (; p + 1 < n; ++p) {
          if (text[p] == 'E' && text[p + 1] == 'I' && is_pdf_whitespace(text[p - 1]) &&
              (p + 2 == n || is_pdf_whitespace(text[p + 2]) || is_pdf_delimiter(text[p + 2]))) {
            break;
          }
        }
        i = p;
      }
    }
  }
  return true;
}

// qpdf 11 lists pages by recursing once per level of the page tree, and
// again for every parent through which a node is reached: a file nesting
// /Kids tens of thousands deep overflows the stack, and nodes shared
// between parents make the walk exponential. Real page trees are a few
// levels deep and are trees.
constexpr std::size_t kMaxPageTreeDepth = 128;

void check_page_tree(QPDF& qpdf) {
  struct Node {
    QPDFObjectHandle node;
    std::size_t depth;
  };
  std::vector<Node> pending{{dict_get(qpdf.getRoot(), "/Pages"), 1}};
  std::set<QPDFObjGen> seen;
  while (!pending.empty()) {
    Node next = pending.back();
    pending.pop_back();
    if (!next.node.isDictionary()) continue;
    QPDFObjectHandle kids = next.node.getKey("/Kids");
    const bool inner = !kids.isNull();
    if (next.node.isIndirect() && !seen.insert(next.node.getObjGen()).second) {
      if (inner) fail("PDF White: page tree node is reached more than once");
      continue;
    }
    if (!inner) continue;
    if (next.depth > kMaxPageTreeDepth) fail("PDF White: page tree nesting limit exceeded");
    for (QPDFObjectHandle kid : bounded_items(kids)) pending.push_back({kid, next.depth + 1});
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Diagnostics

std::string diagnostic_text(std::string_view text, const std::string& source, std::size_t max_bytes) {
  std::string out(text);
  if (!source.empty()) {
    std::string slashes = source;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    std::string backslashes = source;
    std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
    replace_all(out, source);
    replace_all(out, slashes);
    replace_all(out, backslashes);
    replace_all(out, std::filesystem::path(source).filename().string());
  }
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = ' ';
  }
  if (out.size() > max_bytes) out.resize(max_bytes);
  return out;
}

std::string qpdf_problem(const QPDFExc& exc) {
  return "qpdf code=" + std::to_string(static_cast<int>(exc.getErrorCode())) +
         " object=" + diagnostic_text(exc.getObject(), exc.getFilename(), 128) +
         " offset=" + std::to_string(exc.getFilePosition()) +
         " reason=" + diagnostic_text(exc.getMessageDetail(), exc.getFilename(), 512);
}

std::string qpdf_warnings(QPDF& qpdf) {
  if (!qpdf.anyWarnings()) return {};
  const std::vector<QPDFExc> warnings = qpdf.getWarnings();
  if (warnings.empty()) return {};
  std::string text = qpdf_problem(warnings.front());
  if (warnings.size() >= 2) text += "; additional_qpdf_warnings=" + std::to_string(warnings.size() - 1);
  return text;
}

std::string exception_problem(const std::exception& e, const std::string& source) {
  if (const auto* exc = dynamic_cast<const QPDFExc*>(&e)) return qpdf_problem(*exc);
  return diagnostic_text(e.what(), source, 512);
}

// ---------------------------------------------------------------------------
// Object helpers

bool numbers(const std::vector<QPDFObjectHandle>& items, std::size_t count) {
  if (items.size() != count) return false;
  for (QPDFObjectHandle item : items) {
    if (item.isInteger()) continue;
    if (!item.isReal() || !std::isfinite(item.getNumericValue())) return false;
  }
  return true;
}

std::vector<QPDFObjectHandle> bounded_items(QPDFObjectHandle array) {
  if (!array.isArray()) return {};
  if (static_cast<std::size_t>(array.getArrayNItems()) > kMaxContainerEntries) {
    fail("PDF White: object container size limit exceeded");
  }
  return array.getArrayAsVector();
}

std::vector<std::string> bounded_keys(QPDFObjectHandle dictionary) {
  if (!dictionary.isDictionary()) return {};
  const std::set<std::string> keys = dictionary.getKeys();
  if (keys.size() > kMaxContainerEntries) fail("PDF White: object container size limit exceeded");
  return {keys.begin(), keys.end()};
}

QPDFObjectHandle dict_get(QPDFObjectHandle object, const std::string& key) {
  if (object.isStream()) object = object.getDict();
  if (!object.isDictionary()) return QPDFObjectHandle::newNull();
  return object.getKey(key);
}

// ---------------------------------------------------------------------------
// Bounded sink and decoding

BoundedSink::BoundedSink(std::uint64_t limit_bytes)
    : Pipeline("ZUVRA bounded PDF decoded stream", nullptr), limit(limit_bytes) {}

void BoundedSink::write(unsigned char const* data, size_t length) {
  if (length > limit || bytes.size() > limit - length) {
    overflowed = true;
    fail("PDF White: decoded stream exceeds its byte limit");
  }
  bytes.insert(bytes.end(), data, data + length);
}

namespace {

struct DecodeOutcome {
  bool overflowed = false;
};

std::vector<unsigned char> decode_stream(QPDFObjectHandle stream, std::uint64_t limit, const std::string& stage,
                                         DecodeOutcome& outcome) {
  if (!stream.isStream()) fail("PDF White: required object is not a stream; stage=" + stage);
  QPDF* owner = stream.getOwningQPDF();
  const std::string file = owner != nullptr ? owner->getFilename() : std::string();
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle filter = dict_get(dict, "/Filter");
  const bool unfiltered = filter.isNull() || (filter.isArray() && filter.getArrayNItems() == 0);
  const std::string context = "; stage=" + stage + "; object=" + std::to_string(stream.getObjectID()) + " " +
                              std::to_string(stream.getGeneration()) + "; filter=" +
                              filter_description(filter, file) + "; decoded_limit=" + std::to_string(limit);

  BoundedSink sink(limit);
  bool available = false, filtering = false, attempted = false, returned = false;
  auto failure = [&](const std::string& reason, const std::string& detail) {
    outcome.overflowed = sink.overflowed;
    std::string text = "PDF White: " + reason + context + "; qpdf_version=" + QPDF::QPDFVersion() +
                       "; decoder_available=" + (available ? "1" : "0") + "; filtering=" + (filtering ? "1" : "0") +
                       "; decode_attempted=" + (attempted ? "1" : "0") +
                       "; decoder_returned_success=" + (returned ? "1" : "0") +
                       "; decoded_bytes_before_discard=" + std::to_string(sink.bytes.size()) +
                       declared_length_text(dict);
    if (owner != nullptr && owner->anyWarnings()) text += "; " + qpdf_warnings(*owner);
    if (!detail.empty()) text += "; reason=" + detail;
    return std::runtime_error(text);
  };

  static const std::string kUnavailable = "required stream decoder is unavailable";
  static const std::string kFailed = "required stream decoding failed; partial bytes discarded";
  try {
    available = stream.pipeStreamData(nullptr, &filtering, 0, qpdf_dl_generalized, false, false);
  } catch (const std::exception& e) {
    throw failure(kUnavailable, exception_problem(e, file));
  }
  if (!available || (!unfiltered && !filtering)) throw failure(kUnavailable, "");

  attempted = true;
  try {
    returned = stream.pipeStreamData(&sink, &filtering, 0, qpdf_dl_generalized, false, false);
  } catch (const std::exception& e) {
    throw failure(kFailed, exception_problem(e, file));
  }
  if (!returned || (!unfiltered && !filtering) || (owner != nullptr && owner->anyWarnings())) {
    throw failure(kFailed, "");
  }
  return std::move(sink.bytes);
}

}  // namespace

std::vector<unsigned char> decode(QPDFObjectHandle stream, std::uint64_t limit, const std::string& stage) {
  DecodeOutcome outcome;
  return decode_stream(stream, limit, stage, outcome);
}

// ---------------------------------------------------------------------------
// Document

Document::Document(const std::string& path) : source_(path) {
  // A file that is missing or cannot be examined is reported as such; only a
  // real size goes against the limit.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) fail("PDF White: PDF file does not exist");
    fail("PDF White: PDF file cannot be examined: " + errno_text(err));
  }
  if (!S_ISREG(status.st_mode)) fail("PDF White: PDF path is not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMaxInputBytes) {
    fail("PDF White: PDF exceeds the512MiB general input limit");
  }

  qpdf_.setSuppressWarnings(true);
  qpdf_.setAttemptRecovery(false);

  // O_NONBLOCK: should the path have been swapped for a FIFO since stat,
  // opening it must not wait for a writer; fstat below refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail("PDF White: PDF file cannot be opened for reading: " + errno_text(errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    fail("PDF White: PDF path is not a regular file");
  }
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int err = errno;
    ::close(fd);
    fail("PDF White: PDF file cannot be opened for reading: " + errno_text(err));
  }
  auto input = std::make_shared<FileInputSource>();
  input->setFile(path.c_str(), file, true);
  input->seek(0, SEEK_END);
  const qpdf_offset_t end = input->tell();
  if (end < 0 || static_cast<std::uint64_t>(end) > kMaxInputBytes) {
    fail("PDF White: opened input exceeds the 512 MiB general limit");
  }
  input_bytes = static_cast<std::uint64_t>(end);
  input->seek(0, SEEK_SET);

  qpdf_.processInputSource(input, nullptr);
  // The object count bounds the page tree walk below.
  check();
  check_page_tree(qpdf_);
  pages = QPDFPageDocumentHelper(qpdf_).getAllPages();
  check();
}

void Document::check() {
  if (qpdf_.anyWarnings()) {
    fail("PDF White: structural/decode warning prevents a complete result: " + qpdf_warnings(qpdf_));
  }
  if (qpdf_.getObjectCount() > kMaxObjects) fail("PDF White: object count limit exceeded");
}

void Document::validate_token_nesting(QPDFObjectHandle object, unsigned depth) {
  if (depth > kMaxTokenNesting) fail("PDF White: content nesting limit exceeded");
  if (object.isArray()) {
    for (QPDFObjectHandle item : object.aitems()) validate_token_nesting(item, depth + 1);
  } else if (object.isDictionary()) {
    for (auto item : object.ditems()) validate_token_nesting(item.second, depth + 1);
  }
}

class Document::ContentTokens : public QPDFObjectHandle::ParserCallbacks {
 public:
  ContentTokens(Document& doc, const ContentCallback& cb) : document(doc), callback(cb) {}

  void handleObject(QPDFObjectHandle object, size_t offset, size_t length) override {
    Document::validate_token_nesting(object, 0);
    if (operands.empty()) range_start = offset;
    if (!object.isOperator()) {
      if (operands.size() >= kMaxOperands) fail("PDF White: operand count limit exceeded");
      operands.push_back(object);
      return;
    }
    callback(object.getOperatorValue(), operands, ContentRange{range_start, offset + length});
    operands.clear();
  }

  void handleEOF() override { saw_eof = true; }

  Document& document;
  const ContentCallback& callback;
  std::vector<QPDFObjectHandle> operands;
  std::uint64_t range_start = 0;
  bool saw_eof = false;
};

void Document::content(QPDFObjectHandle contents, const ContentCallback& callback, const std::string& stage,
                       std::string* capture) {
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray()) {
    if (static_cast<std::size_t>(contents.getArrayNItems()) > kMaxContentsEntries) {
      fail("PDF White: Contents count limit");
    }
    streams = contents.getArrayAsVector();
  } else if (!contents.isNull()) {
    fail("PDF White: invalid Contents object");
  }

  QPDF scratch;
  scratch.setSuppressWarnings(true);
  scratch.emptyPDF();

  static const std::string kTotalExceeded = "PDF White: total decoded Contents exceeds32MiB";
  std::string joined;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    // A stream of n bytes fits while n + decoded_content_bytes stays within
    // 32 MiB - 1. Decoding only as far as the remaining budget keeps a page
    // that invokes a large Form over and over from inflating it each time
    // once the budget is spent.
    if (decoded_content_bytes > kMaxJoinedContentBytes - 1) fail(kTotalExceeded);
    const std::uint64_t remaining = kMaxJoinedContentBytes - 1 - decoded_content_bytes;
    const std::uint64_t limit = std::min(kMaxContentStreamBytes, remaining);
    DecodeOutcome outcome;
    std::vector<unsigned char> bytes;
    try {
      bytes = decode_stream(streams[i], limit, stage + "[" + std::to_string(i) + "]", outcome);
    } catch (const std::exception&) {
      if (outcome.overflowed && limit < kMaxContentStreamBytes) fail(kTotalExceeded);
      throw;
    }
    decoded_content_bytes += bytes.size() + 1;
    joined.append(bytes.begin(), bytes.end());
    joined.push_back('\n');
  }

  if (!containers_within_limit(joined)) {
    fail("PDF White: incomplete standard content parse; stage=" + stage + "; content container exceeds " +
         std::to_string(kMaxContainerEntries) + " entries");
  }

  ContentTokens tokens(*this, callback);
  {
    QPDFObjectHandle joined_stream = scratch.newStream(joined);
    QPDFObjectHandle::parseContentStream(joined_stream, &tokens);
  }
  if (!tokens.saw_eof || scratch.anyWarnings()) {
    fail("PDF White: incomplete standard content parse; stage=" + stage + "; " + qpdf_warnings(scratch));
  }
  if (!tokens.operands.empty()) fail("PDF White: incomplete content operands");
  check();
  if (capture != nullptr) *capture = std::move(joined);
}

}  // namespace dtf::pdf_white
