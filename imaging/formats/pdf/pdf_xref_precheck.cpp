#include "imaging/formats/pdf/pdf_xref_precheck.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/foundation/diagnostic_text.h"
#include "imaging/formats/pdf/pdf_process_alpha.h"

namespace dtf {
namespace {

using pdf_scan::PdfToken;
using pdf_scan::PdfTokenKind;
using pdf_scan::Tokens;

// MuPDF looks for "startxref" in the last kilobyte only.
constexpr std::size_t kStartxrefWindow = 1024;
// One more than the highest object number MuPDF accepts; a subsection
// beyond it makes MuPDF give up on the cross-reference before allocating.
constexpr std::uint64_t kMuPdfObjectLimit = 8388608;
// The product of expansion factors is capped here; it only has to stay
// far above any claim a section can make.
constexpr double kMaxExpansion = 1e12;

// Thrown inside the walk with the sentence that refuses the file.
struct Refusal {
  std::string text;
};

// MuPDF's white space, which it skips before a section.
bool is_white(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The first `word` in `text` that stands alone as a keyword.
std::size_t find_keyword(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    const bool starts = at == 0 || pdf_scan::is_pdf_delimiter(static_cast<unsigned char>(text[at - 1]));
    const bool ends = after == text.size() || pdf_scan::is_pdf_delimiter(static_cast<unsigned char>(text[after]));
    if (starts && ends) return at;
  }
  return std::string_view::npos;
}

// Decimal digits from `at`, saturating at the largest 64-bit value.
std::uint64_t read_digits(std::string_view text, std::size_t& at) {
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (; at < text.size() && is_digit(static_cast<unsigned char>(text[at])); ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

// A number token written as an integer (no fraction, no exponent); its
// value saturates at the 64-bit limits.
std::optional<std::int64_t> integer(const PdfToken& token) {
  if (token.kind != PdfTokenKind::number) return std::nullopt;
  std::string_view text = token.text;
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c); })) return std::nullopt;
  std::size_t at = 0;
  const std::uint64_t magnitude = read_digits(text, at);
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::int64_t value = static_cast<std::int64_t>(std::min(magnitude, kMax));
  return negative ? -value : value;
}

// Outside bytes quoted in a message: one line, at most a few dozen bytes.
std::string quoted(const Tokens& tokens, std::size_t first, std::size_t last) {
  std::string text;
  for (std::size_t i = first; i <= last && i < tokens.size() && text.size() < 64; ++i) {
    if (!text.empty()) text += ' ';
    text += tokens[i].text;
  }
  return log_line_text(diagnostic_utf8_text(text, 48, "..."));
}

// The top level of one dictionary among tokens.
class Dictionary {
 public:
  Dictionary(Tokens tokens, std::size_t open, std::size_t close)
      : tokens_(std::move(tokens)), open_(open), close_(close) {}

  // The first and last token of the value of `key` (its last occurrence
  // when repeated); nothing when the key is absent.
  std::optional<std::pair<std::size_t, std::size_t>> find(std::string_view key) const {
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t k = open_ + 1; k + 1 < close_;) {
      if (tokens_[k].kind != PdfTokenKind::name) {
        ++k;
        continue;
      }
      const std::size_t last = std::min(pdf_scan::value_end(tokens_, k + 1), close_ - 1);
      if (pdf_scan::decode_pdf_name(tokens_[k].text) == key) found = std::make_pair(k + 1, last);
      k = last + 1;
    }
    return found;
  }

  // The value of `key` when it is one integer token.
  std::optional<std::int64_t> integer_value(std::string_view key) const {
    const auto value = find(key);
    if (!value || value->first != value->second) return std::nullopt;
    return integer(tokens_[value->first]);
  }

  // The integers of an array value; nothing unless every item is one.
  std::optional<std::vector<std::int64_t>> integer_array(std::pair<std::size_t, std::size_t> value) const {
    if (tokens_[value.first].kind != PdfTokenKind::array_open ||
        tokens_[value.second].kind != PdfTokenKind::array_close) {
      return std::nullopt;
    }
    std::vector<std::int64_t> items;
    for (std::size_t i = value.first + 1; i < value.second; ++i) {
      const auto item = integer(tokens_[i]);
      if (!item) return std::nullopt;
      items.push_back(*item);
    }
    return items;
  }

  const Tokens& tokens() const { return tokens_; }

 private:
  Tokens tokens_;
  std::size_t open_;
  std::size_t close_;
};

// The most data one encoded byte can become through a filter. Flate's
// longest match (258 bytes) costs at least 2 bits: 1032. Run-length: 2
// bytes give 128. ASCII85: "z" gives 4. ASCIIHex halves. An LZW code of 9
// to 12 bits stands for at most its dictionary's longest string, under
// 4096 bytes; filters that make no sense for a cross-reference are given
// the same generous factor rather than refused.
double expansion_of(std::string_view filter) {
  if (filter == "FlateDecode" || filter == "Fl") return 1032;
  if (filter == "RunLengthDecode" || filter == "RL") return 128;
  if (filter == "ASCII85Decode" || filter == "A85") return 4;
  if (filter == "ASCIIHexDecode" || filter == "AHx") return 1;
  return 4096;
}

struct Subsection {
  std::uint64_t start = 0;
  std::uint64_t count = 0;
};

bool beyond_mupdf(const Subsection& sub) {
  return sub.start > kMuPdfObjectLimit || sub.count > kMuPdfObjectLimit - sub.start;
}

// Follows the sections MuPDF reads and keeps the totals the limits apply to.
class CrossReferenceWalk {
 public:
  explicit CrossReferenceWalk(std::string_view bytes) : bytes_(bytes) {}

  std::string problem() {
    try {
      walk();
    } catch (const Refusal& refusal) {
      return refusal.text;
    }
    return {};
  }

 private:
  void walk() {
    std::optional<std::uint64_t> offset = startxref();
    if (!offset) return;
    // MuPDF stops at a section it has read before and keeps what it has.
    std::set<std::uint64_t> visited;
    bool complete = false;
    while (offset) {
      if (!visited.insert(*offset).second) {
        complete = true;
        break;
      }
      const auto dictionary = read_section(*offset);
      if (!dictionary) break;
      if (!follow_xrefstm(*dictionary)) break;
      const auto prev = previous(*dictionary);
      if (!prev) break;
      if (*prev == 0) complete = true;
      offset = *prev == 0 ? std::nullopt : prev;
    }
    // Only a chain MuPDF reads to its end keeps the table it sized; when a
    // later section fails, MuPDF drops the table and rebuilds it from the
    // objects. Older sections list the objects a newer one's high numbers
    // continue, so the comparison waits for the whole chain.
    if (complete && extent_ > entries_ + static_cast<double>(kXrefClaimSlackEntries)) {
      throw Refusal{"cross-reference sections name object numbers up to " + number(extent_ - 1) + " but list only " +
                    number(entries_) + " entries"};
    }
  }

  // The offset after the last "startxref" of the last kilobyte, as MuPDF
  // reads it; nothing when MuPDF would find none.
  std::optional<std::uint64_t> startxref() const {
    const std::size_t from = bytes_.size() > kStartxrefWindow ? bytes_.size() - kStartxrefWindow : 0;
    const std::string_view tail = bytes_.substr(from);
    const std::size_t at = tail.rfind("startxref");
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + 9;
    while (i < tail.size() && is_white(static_cast<unsigned char>(tail[i]))) ++i;
    const std::size_t digits_from = i;
    const std::uint64_t offset = read_digits(tail, i);
    if (i == digits_from || offset == 0) return std::nullopt;
    return offset;
  }

  // A section's /Prev: 0 when it has none, nothing when MuPDF would fail on
  // it or it cannot be followed here.
  std::optional<std::uint64_t> previous(const Dictionary& dictionary) const {
    const auto value = dictionary.find("Prev");
    if (!value) return 0;
    if (value->first != value->second) return std::nullopt;  // an indirect reference
    const PdfToken& token = dictionary.tokens()[value->first];
    if (token.kind != PdfTokenKind::number) return 0;
    const auto prev = integer(token);
    if (!prev) return 0;  // MuPDF follows integers only
    if (*prev <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(*prev);
  }

  // Reads the section a /XRefStm names, as MuPDF does for hybrid files;
  // false when MuPDF would fail on it.
  bool follow_xrefstm(const Dictionary& dictionary) {
    const auto value = dictionary.find("XRefStm");
    if (!value) return true;
    if (value->first != value->second) return false;
    const PdfToken& token = dictionary.tokens()[value->first];
    if (token.kind != PdfTokenKind::number) return true;
    // MuPDF truncates a real offset to an integer.
    if (token.number < 0) return false;
    if (token.number < 1) return true;
    const double offset = std::min(token.number, 1.8e19);
    return read_section(static_cast<std::uint64_t>(offset)).has_value();
  }

  std::optional<Dictionary> read_section(std::uint64_t offset) {
    if (offset >= bytes_.size()) return std::nullopt;
    if (++sections_ > kMaxXrefSections) {
      throw Refusal{"the file chains more than " + std::to_string(kMaxXrefSections) + " cross-reference sections"};
    }
    auto at = static_cast<std::size_t>(offset);
    while (at < bytes_.size() && is_white(static_cast<unsigned char>(bytes_[at]))) ++at;
    if (at >= bytes_.size()) return std::nullopt;
    if (bytes_[at] == 'x') return read_table(at);
    if (is_digit(static_cast<unsigned char>(bytes_[at]))) return read_stream(at);
    return std::nullopt;
  }

  // A classic "xref" table and its trailer.
  std::optional<Dictionary> read_table(std::size_t at) {
    if (bytes_.substr(at, 4) != "xref") return std::nullopt;
    std::size_t p = at + 4;
    while (p < bytes_.size() && static_cast<unsigned char>(bytes_[p]) <= 32) ++p;
    std::vector<Subsection> subsections;
    while (p < bytes_.size() && is_digit(static_cast<unsigned char>(bytes_[p]))) {
      Subsection sub;
      sub.start = read_digits(bytes_, p);
      while (p < bytes_.size() && (bytes_[p] == ' ' || bytes_[p] == '\t')) ++p;
      const std::size_t count_from = p;
      sub.count = read_digits(bytes_, p);
      if (p == count_from) return std::nullopt;
      while (p < bytes_.size() && (bytes_[p] == ' ' || bytes_[p] == '\t')) ++p;
      // Entries start on the next line, or right here when the header line
      // goes on (MuPDF copes with both).
      if (p < bytes_.size() && bytes_[p] == '\r') ++p;
      if (p < bytes_.size() && bytes_[p] == '\n') ++p;
      if (beyond_mupdf(sub)) return std::nullopt;
      subsections.push_back(sub);
      check_subsection_count(at, subsections.size());
      if (sub.count == 0) continue;
      // Entries are 20 bytes, or 19 when the 20th byte of the first one is
      // already the next entry's; MuPDF skips the table that way before it
      // allocates anything, and gives up when it runs past the end.
      const std::size_t available = bytes_.size() - p;
      if (available < 19) return std::nullopt;
      const std::size_t entry = available >= 20 && static_cast<unsigned char>(bytes_[p + 19]) > 32 ? 19 : 20;
      if (sub.count > available / entry) return std::nullopt;
      p += static_cast<std::size_t>(sub.count) * entry;
    }
    auto trailer = dictionary_after(at, p);
    if (!trailer) return std::nullopt;
    const Tokens& tokens = trailer->tokens();
    if (tokens.size() < 3 || tokens[0].kind != PdfTokenKind::keyword || tokens[0].text != "trailer") {
      return std::nullopt;
    }
    account(subsections, 20);
    return trailer;
  }

  // The trailer dictionary that follows a table at `p`: "trailer << ... >>"
  // up to the next "startxref".
  std::optional<Dictionary> dictionary_after(std::size_t section, std::size_t p) {
    std::string_view window = bytes_.substr(p, kMaxXrefDictionaryBytes);
    const std::size_t end = find_keyword(window, "startxref");
    const bool capped = end == std::string_view::npos && bytes_.size() - p > kMaxXrefDictionaryBytes;
    if (end != std::string_view::npos) window = window.substr(0, end);
    Tokens tokens = tokenize(section, window);
    if (tokens.size() < 3 || tokens[1].kind != PdfTokenKind::dict_open) return std::nullopt;
    const auto close = pdf_scan::closing_token(tokens, 1);
    if (!close) {
      if (capped) refuse_long_dictionary(section);
      return std::nullopt;
    }
    return Dictionary(std::move(tokens), 1, *close);
  }

  // A cross-reference stream: "N G obj << ... >> stream".
  std::optional<Dictionary> read_stream(std::size_t at) {
    const std::string_view window = bytes_.substr(at, kMaxXrefDictionaryBytes);
    const std::size_t stream = find_keyword(window, "stream");
    const std::string_view head = window.substr(0, stream);
    // An object without stream data is no cross-reference stream to MuPDF.
    if (find_keyword(head, "endobj") != std::string_view::npos) return std::nullopt;
    if (stream == std::string_view::npos) {
      if (bytes_.size() - at > kMaxXrefDictionaryBytes) refuse_long_dictionary(at);
      return std::nullopt;
    }
    Tokens tokens = tokenize(at, head);
    if (tokens.size() < 5 || tokens[0].kind != PdfTokenKind::number || tokens[1].kind != PdfTokenKind::number ||
        tokens[2].kind != PdfTokenKind::keyword || tokens[2].text != "obj" ||
        tokens[3].kind != PdfTokenKind::dict_open) {
      return std::nullopt;
    }
    const auto close = pdf_scan::closing_token(tokens, 3);
    if (!close || *close != tokens.size() - 1) return std::nullopt;
    Dictionary dictionary(std::move(tokens), 3, *close);
    const auto type = dictionary.find("Type");
    const bool typed = type && type->first == type->second &&
                       pdf_scan::decode_pdf_name(dictionary.tokens()[type->first].text) == "XRef";
    // Other streams have a /Size too (sampled functions); only /W makes an
    // untyped one a cross-reference stream for MuPDF.
    if (!typed && !dictionary.find("W")) return std::nullopt;

    const int entry_bytes = field_widths(at, dictionary);
    const std::vector<Subsection> subsections = stream_subsections(at, dictionary);
    check_subsection_count(at, subsections.size());
    double entries = 0;
    for (const Subsection& sub : subsections) entries += static_cast<double>(sub.count);
    const std::size_t data = at + stream + 6;
    const double encoded =
        static_cast<double>(encoded_bytes(dictionary, bytes_.size() - std::min(data, bytes_.size())));
    const double capacity = encoded * expansion(dictionary) + static_cast<double>(kXrefClaimSlackBytes);
    if (entries * entry_bytes > capacity) {
      throw Refusal{"cross-reference stream at byte " + std::to_string(at) + " claims " + number(entries) +
                    " entries of " + std::to_string(entry_bytes) + " bytes, more than its " + number(encoded) +
                    " bytes of data can hold"};
    }
    if (std::any_of(subsections.begin(), subsections.end(), beyond_mupdf)) return std::nullopt;
    account(subsections, entry_bytes);
    return dictionary;
  }

  // The entry size /W declares: three widths of 0 to 8 bytes, not all 0.
  int field_widths(std::size_t at, const Dictionary& dictionary) const {
    const auto value = dictionary.find("W");
    const std::string section = "cross-reference stream at byte " + std::to_string(at);
    if (!value) throw Refusal{section + " has no /W field widths"};
    const auto widths = dictionary.integer_array(*value);
    const bool valid =
        widths && widths->size() == 3 &&
        std::all_of(widths->begin(), widths->end(), [](std::int64_t w) { return w >= 0 && w <= kMaxXrefFieldBytes; }) &&
        (*widths)[0] + (*widths)[1] + (*widths)[2] > 0;
    if (!valid) {
      throw Refusal{section + " declares /W " + quoted(dictionary.tokens(), value->first, value->second) +
                    "; it must give three field widths of 0 to " + std::to_string(kMaxXrefFieldBytes) +
                    " bytes, not all 0"};
    }
    return static_cast<int>((*widths)[0] + (*widths)[1] + (*widths)[2]);
  }

  // The subsections /Index lists, or the one /Size implies.
  std::vector<Subsection> stream_subsections(std::size_t at, const Dictionary& dictionary) const {
    const std::string section = "cross-reference stream at byte " + std::to_string(at);
    const auto size = dictionary.integer_value("Size");
    if (!size || *size < 0) throw Refusal{section + " has no valid /Size"};
    const auto index = dictionary.find("Index");
    if (!index) return {Subsection{0, static_cast<std::uint64_t>(*size)}};
    const auto items = dictionary.integer_array(*index);
    const bool valid = items && items->size() % 2 == 0 &&
                       std::all_of(items->begin(), items->end(), [](std::int64_t v) { return v >= 0; });
    if (!valid) {
      throw Refusal{section + " declares /Index " + quoted(dictionary.tokens(), index->first, index->second) +
                    "; it must list pairs of non-negative integers"};
    }
    std::vector<Subsection> subsections;
    for (std::size_t i = 0; i < items->size(); i += 2) {
      subsections.push_back({static_cast<std::uint64_t>((*items)[i]), static_cast<std::uint64_t>((*items)[i + 1])});
    }
    return subsections;
  }

  // The most encoded bytes the stream can have: its direct /Length, or
  // everything up to the end of the file.
  static std::uint64_t encoded_bytes(const Dictionary& dictionary, std::uint64_t remaining) {
    const auto length = dictionary.integer_value("Length");
    if (!length || *length < 0) return remaining;
    return std::min(static_cast<std::uint64_t>(*length), remaining);
  }

  static double expansion(const Dictionary& dictionary) {
    const auto filter = dictionary.find("Filter");
    if (!filter) return 1;
    const Tokens& tokens = dictionary.tokens();
    std::size_t first = filter->first;
    std::size_t last = filter->second;
    if (tokens[first].kind == PdfTokenKind::array_open) {
      ++first;
      --last;
    } else if (first != last) {
      return expansion_of("");  // an indirect reference: unknown
    }
    double factor = 1;
    for (std::size_t i = first; i <= last && i < tokens.size(); ++i) {
      const std::string name = tokens[i].kind == PdfTokenKind::name ? pdf_scan::decode_pdf_name(tokens[i].text) : "";
      factor = std::min(factor * expansion_of(name), kMaxExpansion);
    }
    return factor;
  }

  void check_subsection_count(std::size_t at, std::size_t count) const {
    if (count > kMaxXrefSubsections) {
      throw Refusal{"cross-reference section at byte " + std::to_string(at) + " lists more than " +
                    std::to_string(kMaxXrefSubsections) + " subsections"};
    }
  }

  // Adds a readable section's subsections to the totals.
  void account(const std::vector<Subsection>& subsections, int entry_bytes) {
    subsections_ += subsections.size();
    if (subsections_ > kMaxXrefSubsectionsTotal) {
      throw Refusal{"cross-reference sections list more than " + std::to_string(kMaxXrefSubsectionsTotal) +
                    " subsections in all"};
    }
    for (const Subsection& sub : subsections) {
      entries_ += static_cast<double>(sub.count);
      entry_bytes_ += static_cast<double>(sub.count) * entry_bytes;
      extent_ = std::max(extent_, static_cast<double>(sub.start + sub.count));
    }
    if (entry_bytes_ > static_cast<double>(kMaxXrefEntryBytes)) {
      throw Refusal{"cross-reference sections hold more than " + std::to_string(kMaxXrefEntryBytes >> 20) +
                    " MiB of entries in all"};
    }
  }

  Tokens tokenize(std::size_t section, std::string_view window) {
    dictionary_bytes_ += window.size();
    if (dictionary_bytes_ > kMaxXrefDictionaryBytesTotal) {
      throw Refusal{"cross-reference dictionaries take more than " +
                    std::to_string(kMaxXrefDictionaryBytesTotal >> 20) + " MiB in all (at byte " +
                    std::to_string(section) + ")"};
    }
    return pdf_scan::tokenize_pdf(window);
  }

  [[noreturn]] static void refuse_long_dictionary(std::size_t at) {
    throw Refusal{"cross-reference section at byte " + std::to_string(at) + " has a dictionary longer than " +
                  std::to_string(kMaxXrefDictionaryBytes >> 10) + " KiB"};
  }

  static std::string number(double value) {
    if (value >= 1.8e19) return "more than 18446744073709551615";
    return std::to_string(static_cast<std::uint64_t>(value));
  }

  std::string_view bytes_;
  std::size_t sections_ = 0;
  std::size_t subsections_ = 0;
  std::size_t dictionary_bytes_ = 0;
  // Over all sections read: entries listed, bytes MuPDF reads for them, and
  // one more than the highest object number named.
  double entries_ = 0;
  double entry_bytes_ = 0;
  double extent_ = 0;
};

}  // namespace

std::string pdf_cross_reference_problem(std::string_view bytes) { return CrossReferenceWalk(bytes).problem(); }

}  // namespace dtf
