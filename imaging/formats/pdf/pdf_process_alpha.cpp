#include "imaging/formats/pdf/pdf_process_alpha.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

#include "core/foundation/string_util.h"

namespace dtf {
namespace pdf_scan {
namespace {

constexpr std::size_t kMaxFileBytes = 134217728;  // 128 MiB
constexpr std::size_t kMaxObjects = 100000;
constexpr std::size_t kMaxVisitedPages = 100000;
constexpr int kMaxAncestors = 15;
constexpr std::size_t kMaxSamples8 = 64000000;
constexpr std::size_t kMaxSamples16 = 128000000;
static_assert(kSoftMaskDecodeBudget == 2 * kMaxSamples16);
constexpr std::size_t kMaxLookupBytes = 16777216;
constexpr std::size_t kInflateChunk = 16384;
// Colour spaces may name each other through references and resource names;
// a cycle must end somewhere.
constexpr int kMaxColourSpaceDepth = 8;

bool is_whitespace(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Whitespace and "%" comments up to the next CR or LF.
std::size_t skip_whitespace(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (is_whitespace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    } else {
      break;
    }
  }
  return i;
}

bool looks_numeric(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

bool is_name(const PdfToken& t, std::string_view text) { return t.kind == PdfTokenKind::name && t.text == text; }
bool is_keyword(const PdfToken& t, std::string_view text) { return t.kind == PdfTokenKind::keyword && t.text == text; }
bool is_opener(const PdfToken& t) { return t.kind == PdfTokenKind::array_open || t.kind == PdfTokenKind::dict_open; }
bool is_closer(const PdfToken& t) { return t.kind == PdfTokenKind::array_close || t.kind == PdfTokenKind::dict_close; }

std::optional<std::int32_t> to_int32(double v) {
  if (!std::isfinite(v) || v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

// closing_token, or the last token when the opener is unmatched.
std::size_t matching_closer(const Tokens& tokens, std::size_t index) {
  return closing_token(tokens, index).value_or(tokens.size() - 1);
}

// The dictionary part of an object: everything before its stream data.
// Lookups of dictionary keys never look into sample bytes, whose binary
// noise would otherwise exhaust the token budget of a large image.
std::string_view object_head(std::string_view text) {
  const std::size_t at = text.find("stream");
  return at == std::string_view::npos ? text : text.substr(0, at);
}

bool contains_case_insensitive(std::string_view haystack, std::string_view lower_needle) {
  const auto it = std::search(haystack.begin(), haystack.end(), lower_needle.begin(), lower_needle.end(),
                              [](char a, char b) {
                                return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
                              });
  return it != haystack.end();
}

std::optional<ColourSpaceClass> classify(const Tokens& tokens, std::size_t first, std::size_t last,
                                         const PdfObjects& objects, std::string_view resources, int depth);

std::optional<ColourSpaceClass> classify_named(std::string_view resources, std::string_view name,
                                               const PdfObjects& objects, int depth) {
  if (depth > kMaxColourSpaceDepth) return std::nullopt;
  const Tokens tokens = tokenize_pdf(resources);
  std::size_t i = 0;
  while (i < tokens.size() && !is_name(tokens[i], "/ColorSpace")) ++i;
  if (i + 1 >= tokens.size() || tokens[i + 1].kind != PdfTokenKind::dict_open) return std::nullopt;
  const std::size_t close = matching_closer(tokens, i + 1);
  for (std::size_t k = i + 2; k < close;) {
    const std::size_t value = k + 1;
    if (value >= close) break;
    const std::size_t end = value_end(tokens, value);
    if (tokens[k].kind == PdfTokenKind::name && decode_pdf_name(tokens[k].text) == name) {
      return classify(tokens, value, std::min(end, close - 1), objects, resources, depth + 1);
    }
    k = end + 1;
  }
  return std::nullopt;
}

std::optional<ColourSpaceClass> classify(const Tokens& tokens, std::size_t first, std::size_t last,
                                         const PdfObjects& objects, std::string_view resources, int depth) {
  if (depth > kMaxColourSpaceDepth || first > last || last >= tokens.size()) return std::nullopt;
  if (last - first >= 2) {
    if (const auto ref = parse_indirect_ref(tokens, first)) {
      const auto it = objects.find(ref->first);
      if (it == objects.end()) return std::nullopt;
      const Tokens whole = tokenize_pdf(object_head(it->second.text));
      if (whole.empty()) return std::nullopt;
      return classify(whole, 0, whole.size() - 1, objects, resources, depth + 1);
    }
  }
  const PdfToken& t = tokens[first];
  if (t.kind == PdfTokenKind::name) {
    if (t.text == "/DeviceRGB" || t.text == "/DeviceCMYK") return ColourSpaceClass{};
    if (t.text == "/DeviceGray") {
      ColourSpaceClass gray;
      gray.gray = true;
      return gray;
    }
    return classify_named(resources, decode_pdf_name(t.text), objects, depth + 1);
  }
  if (t.kind != PdfTokenKind::array_open || first + 1 > last) return std::nullopt;
  const PdfToken& family = tokens[first + 1];
  if (is_name(family, "/Separation") && first + 2 <= last && tokens[first + 2].kind == PdfTokenKind::name) {
    const std::string& colorant = tokens[first + 2].text;
    ColourSpaceClass spot;
    spot.separation = true;
    if (is_white_spot_component_name(colorant)) {
      spot.white = true;
      return spot;
    }
    if (is_photoshop_white_spot_alias(colorant)) return spot;
    return std::nullopt;
  }
  if (is_name(family, "/Indexed") && last >= first + 4) {
    const std::size_t base_end = value_end(tokens, first + 2);
    const auto base = classify(tokens, first + 2, std::min(base_end, last), objects, resources, depth + 1);
    if (!base || !base->separation) return std::nullopt;
    const std::size_t hival_at = base_end + 1;
    if (hival_at > last || tokens[hival_at].kind != PdfTokenKind::number) return std::nullopt;
    const double hival = std::clamp(std::round(tokens[hival_at].number), 0.0, 255.0);
    const std::size_t count = static_cast<std::size_t>(hival) + 1;
    const auto lookup = lookup_bytes_from_tokens(tokens, hival_at + 1, objects, count);
    if (!lookup || lookup->size() != count) return std::nullopt;
    ColourSpaceClass indexed;
    indexed.separation = true;
    indexed.indexed = true;
    indexed.white = base->white;
    indexed.lookup.assign(lookup->begin(), lookup->end());
    return indexed;
  }
  return std::nullopt;
}

// Literal string bytes from an opening '(' at `i`, escapes resolved.
std::optional<std::vector<std::uint8_t>> literal_string(std::string_view text, std::size_t i) {
  std::vector<std::uint8_t> out;
  int depth = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i >= text.size()) return std::nullopt;
      switch (text[i]) {
        case 'n': out.push_back(10); break;
        case 'r': out.push_back(13); break;
        case 't': out.push_back(9); break;
        case 'b': out.push_back(8); break;
        case 'f': out.push_back(12); break;
        default: out.push_back(static_cast<std::uint8_t>(text[i])); break;
      }
      continue;
    }
    if (c == '(' && depth++ == 0) continue;
    if (c == ')' && --depth == 0) return out;
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> hex_string(std::string_view text, std::size_t i) {
  std::vector<std::uint8_t> out;
  int high = -1;
  for (++i; i < text.size(); ++i) {
    if (text[i] == '>') {
      if (high >= 0) out.push_back(static_cast<std::uint8_t>(high << 4));
      return out;
    }
    const int v = hex_digit_value(text[i]);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> inflate_capped(std::string_view data, std::size_t cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), std::numeric_limits<uInt>::max()));
  std::uint8_t chunk[kInflateChunk];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = kInflateChunk;
    status = inflate(&z, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) break;
    const std::size_t produced = kInflateChunk - z.avail_out;
    if (out.size() + produced > cap) {
      status = Z_DATA_ERROR;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (status == Z_OK && produced == 0 && z.avail_in == 0) {
      status = Z_BUF_ERROR;  // the stream ends before its end marker
      break;
    }
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// One forward pass over the bytes that tolerates anything between objects:
// a failed attempt resumes one byte later. What an attempt learnt is kept so
// hostile runs of whitespace, comments or digits cannot make that
// resynchronisation quadratic: the end of the whitespace-and-comment run
// seen from the next position, the line end of the current comment line,
// and the last digit run known not to start an object.
class ObjectScanner {
 public:
  explicit ObjectScanner(std::string_view bytes) : b_(bytes) {}

  PdfObjects scan() {
    PdfObjects objects;
    std::size_t pos = 0;
    while (pos < b_.size()) {
      std::size_t resume = pos + 1;
      const std::size_t first_digits = leading_skip(pos);
      if (first_digits == failed_at_) {
        if (first_digits == pos) {
          std::int32_t ignored = 0;
          resume = std::max(resume, digits(pos, ignored));
        }
      } else {
        std::int32_t number = 0;
        std::int32_t generation = 0;
        const std::size_t after = digits(first_digits, number);
        if (after != first_digits) {
          std::size_t i = skip(after);
          const std::size_t gen_end = digits(i, generation);
          if (gen_end != i) {
            i = skip(gen_end);
            if (b_.substr(i, 3) == "obj") {
              const std::size_t body = i + 3;
              const std::size_t end = b_.find("endobj", body);
              if (end == std::string_view::npos || objects.size() > kMaxObjects - 1) break;
              objects[number] = PdfObject{number, generation, std::string(b_.substr(body, end - body))};
              pos = end + 6;
              continue;
            }
          }
          failed_at_ = first_digits;
          // Attempts starting inside the run read its tail and fail alike.
          if (first_digits == pos) resume = after;
        }
      }
      pos = resume;
    }
    return objects;
  }

 private:
  static constexpr std::size_t npos = std::string_view::npos;

  // Where the comment starting at or covering q ends.
  std::size_t line_end(std::size_t q) {
    if (q >= line_from_ && q < line_to_) return line_to_;
    std::size_t j = q;
    while (j < b_.size() && b_[j] != '\r' && b_[j] != '\n') ++j;
    line_from_ = q;
    line_to_ = j;
    return j;
  }

  std::size_t skip(std::size_t q) {
    while (q < b_.size()) {
      const auto c = static_cast<unsigned char>(b_[q]);
      if (is_whitespace(c)) {
        ++q;
      } else if (c == '%') {
        q = line_end(q);
      } else {
        break;
      }
    }
    return q;
  }

  // skip(pos), remembering skip(pos + 1) when pos is whitespace and the
  // value at the comment's line end when pos starts a comment.
  std::size_t leading_skip(std::size_t pos) {
    std::size_t v = 0;
    if (pos == memo_pos_) {
      v = memo_val_;
    } else {
      std::size_t q = pos;
      while (true) {
        if (q == memo_pos_) {
          v = memo_val_;
          break;
        }
        if (q == eol_key_) {
          v = eol_val_;
          break;
        }
        if (q >= b_.size()) {
          v = q;
          break;
        }
        const auto c = static_cast<unsigned char>(b_[q]);
        if (is_whitespace(c)) {
          ++q;
        } else if (c == '%') {
          q = line_end(q);
        } else {
          v = q;
          break;
        }
      }
    }
    if (is_whitespace(static_cast<unsigned char>(b_[pos]))) {
      memo_pos_ = pos + 1;
      memo_val_ = v;
    } else if (b_[pos] == '%') {
      eol_key_ = line_end(pos);
      eol_val_ = v;
    }
    return v;
  }

  // A run of decimal digits from i, saturating at the largest 32-bit value;
  // returns the position after it (i when there is none).
  std::size_t digits(std::size_t i, std::int32_t& value) const {
    std::int64_t v = 0;
    std::size_t j = i;
    while (j < b_.size() && b_[j] >= '0' && b_[j] <= '9') {
      v = std::min<std::int64_t>(v * 10 + (b_[j] - '0'), std::numeric_limits<std::int32_t>::max());
      ++j;
    }
    value = static_cast<std::int32_t>(v);
    return j;
  }

  std::string_view b_;
  std::size_t memo_pos_ = npos, memo_val_ = 0;
  std::size_t eol_key_ = npos, eol_val_ = 0;
  std::size_t line_from_ = npos, line_to_ = 0;
  std::size_t failed_at_ = npos;
};

std::optional<std::string> read_file_capped(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size) || in.gcount() != size) return std::nullopt;
  return bytes;
}

// The trailer dictionary text of a file with a classic cross-reference
// table; cross-reference streams are not read.
std::optional<std::string_view> classic_trailer(std::string_view bytes) {
  const std::size_t start = bytes.rfind("startxref");
  if (start == std::string_view::npos) return std::nullopt;
  std::size_t i = skip_whitespace(bytes, start + 9);
  std::uint64_t offset = 0;
  const std::size_t digits_from = i;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    if (offset > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
    offset = offset * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
    ++i;
  }
  if (i == digits_from) return std::nullopt;
  if (i < bytes.size() && !is_whitespace(static_cast<unsigned char>(bytes[i]))) return std::nullopt;
  if (offset >= bytes.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(offset);
  if (bytes.substr(at, 4) != "xref" || at + 4 >= bytes.size() || !is_whitespace(static_cast<unsigned char>(bytes[at + 4]))) {
    return std::nullopt;
  }
  const std::size_t trailer = bytes.find("trailer", at);
  if (trailer == std::string_view::npos) return std::nullopt;
  const std::size_t end = bytes.find("startxref", trailer);
  return bytes.substr(trailer, (end == std::string_view::npos ? bytes.size() : end) - trailer);
}

// The page's object text, walking the page tree depth first in document
// order; nothing on any irregularity.
const PdfObject* find_page(const PdfObjects& objects, std::string_view trailer, std::uint32_t page_index) {
  const auto root = resolve_indirect_ref_after_name(trailer, "/Root");
  if (!root) return nullptr;
  const auto catalogue = objects.find(*root);
  if (catalogue == objects.end()) return nullptr;
  const auto tree = resolve_indirect_ref_after_name(object_head(catalogue->second.text), "/Pages");
  if (!tree) return nullptr;
  std::vector<std::int32_t> stack = {*tree};
  std::set<std::int32_t> visited;
  std::uint32_t position = 0;
  while (!stack.empty()) {
    const std::int32_t number = stack.back();
    stack.pop_back();
    if (!visited.insert(number).second || visited.size() > kMaxVisitedPages) return nullptr;
    const auto it = objects.find(number);
    if (it == objects.end()) return nullptr;
    const std::string_view head = object_head(it->second.text);
    if (object_has_type_page(head)) {
      if (position++ == page_index) return &it->second;
      continue;
    }
    const auto kids_text = resolve_named_object_text(head, objects, "/Kids");
    if (!kids_text) return nullptr;
    const Tokens kids = tokenize_pdf(*kids_text);
    if (kids.size() < 2 || kids.front().kind != PdfTokenKind::array_open || kids.back().kind != PdfTokenKind::array_close ||
        (kids.size() - 2) % 3 != 0) {
      return nullptr;
    }
    std::vector<std::int32_t> children;
    for (std::size_t k = 1; k + 1 < kids.size(); k += 3) {
      const auto ref = parse_indirect_ref(kids, k);
      if (!ref) return nullptr;
      const auto child = objects.find(ref->first);
      if (child == objects.end() || child->second.generation != ref->second) return nullptr;
      children.push_back(ref->first);
    }
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return nullptr;
}

std::optional<std::string> page_resources(const PdfObjects& objects, const PdfObject& page) {
  const PdfObject* node = &page;
  for (int step = 0; step <= kMaxAncestors; ++step) {
    const std::string_view head = object_head(node->text);
    if (auto resources = resolve_named_object_text(head, objects, "/Resources")) return resources;
    const auto parent = resolve_indirect_ref_after_name(head, "/Parent");
    if (!parent) return std::nullopt;
    const auto it = objects.find(*parent);
    if (it == objects.end()) return std::nullopt;
    node = &it->second;
  }
  return std::nullopt;
}

// The object number of the soft mask of an image of exactly width × height
// samples, or nothing.
std::optional<std::int32_t> full_page_soft_mask(const PdfObject& image, std::uint32_t width, std::uint32_t height) {
  const std::string_view head = object_head(image.text);
  const Tokens tokens = tokenize_pdf(head);
  bool is_image = false;
  for (std::size_t i = 0; i + 1 < tokens.size() && !is_image; ++i) {
    is_image = is_name(tokens[i], "/Subtype") && is_name(tokens[i + 1], "/Image");
  }
  if (!is_image) return std::nullopt;
  const auto w = parse_int_after_name(head, "/Width");
  const auto h = parse_int_after_name(head, "/Height");
  if (!w || !h || *w <= 0 || *h <= 0 || static_cast<std::uint32_t>(*w) != width ||
      static_cast<std::uint32_t>(*h) != height) {
    return std::nullopt;
  }
  return resolve_indirect_ref_after_name(head, "/SMask");
}

// The grey samples of a soft mask of exactly width × height, or nothing.
// The decode is charged to `work` before it starts; one that the budget
// cannot pay for is not attempted and ends the search.
std::optional<std::vector<std::uint8_t>> soft_mask_samples(const PdfObject& mask, const PdfObjects& objects,
                                                           std::string_view resources, std::uint32_t width,
                                                           std::uint32_t height, SoftMaskWork& work) {
  const std::string_view mask_head = object_head(mask.text);
  const auto mw = parse_int_after_name(mask_head, "/Width");
  const auto mh = parse_int_after_name(mask_head, "/Height");
  if (!mw || !mh || *mw < 1 || *mh < 1 || static_cast<std::uint32_t>(*mw) != width ||
      static_cast<std::uint32_t>(*mh) != height) {
    return std::nullopt;
  }
  const Tokens mask_tokens = tokenize_pdf(mask_head);
  for (std::size_t i = 0; i < mask_tokens.size(); ++i) {
    if (!is_name(mask_tokens[i], "/ColorSpace")) continue;
    if (i + 1 < mask_tokens.size()) {
      const std::size_t end = value_end(mask_tokens, i + 1);
      const auto space = parse_image_color_space_tokens(mask_tokens, i + 1, end, objects, resources);
      if (space && !space->gray) return std::nullopt;
    }
    break;
  }
  // What the decode may produce at most; samples of other depths are
  // refused before anything is inflated.
  const auto bits = parse_int_after_name(mask_head, "/BitsPerComponent");
  if (!bits || (*bits != 8 && *bits != 16)) return std::nullopt;
  const std::uint64_t cost = static_cast<std::uint64_t>(width) * height * static_cast<std::uint64_t>(*bits / 8);
  if (cost > work.budget_bytes - std::min(work.budget_bytes, work.decoded_bytes)) {
    work.exhausted = true;
    return std::nullopt;
  }
  ++work.decodes;
  work.decoded_bytes += cost;
  return decode_one_component_image_samples(mask.text, width, height);
}

}  // namespace

bool is_pdf_delimiter(unsigned char byte) {
  return is_whitespace(byte) || std::strchr("%()/<>[]{}", byte) != nullptr;
}

Tokens tokenize_pdf(std::string_view text) {
  Tokens tokens;
  auto add = [&](PdfToken token) {
    if (tokens.size() >= kMaxTokens) {
      tokens.clear();
      return false;
    }
    tokens.push_back(std::move(token));
    return true;
  };
  std::size_t i = 0;
  while (true) {
    i = skip_whitespace(text, i);
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '(') {
      int depth = 0;
      for (; i < text.size(); ++i) {
        if (text[i] == '\\') {
          ++i;
        } else if (text[i] == '(') {
          ++depth;
        } else if (text[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
      continue;
    }
    if (c == '/') {
      std::size_t j = i + 1;
      while (j < text.size() && !is_pdf_delimiter(static_cast<unsigned char>(text[j]))) ++j;
      if (!add({PdfTokenKind::name, std::string(text.substr(i, j - i)), 0.0})) break;
      i = j;
      continue;
    }
    if (text.substr(i, 2) == "<<" || text.substr(i, 2) == ">>") {
      if (!add({c == '<' ? PdfTokenKind::dict_open : PdfTokenKind::dict_close, std::string(text.substr(i, 2)), 0.0})) break;
      i += 2;
      continue;
    }
    if (c == '[' || c == ']') {
      if (!add({c == '[' ? PdfTokenKind::array_open : PdfTokenKind::array_close, std::string(1, c), 0.0})) break;
      ++i;
      continue;
    }
    if (is_pdf_delimiter(static_cast<unsigned char>(c))) {
      ++i;  // a lone '<', '>', ')', '{' or '}' starts no token
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !is_pdf_delimiter(static_cast<unsigned char>(text[j]))) ++j;
    PdfToken word{PdfTokenKind::keyword, std::string(text.substr(i, j - i)), 0.0};
    // Only words made of PDF number characters are offered to strtod, so
    // "inf", "nan" and hexadecimal floats stay keywords.
    if (looks_numeric(word.text)) {
      char* end = nullptr;
      const double v = std::strtod(word.text.c_str(), &end);
      if (end == word.text.c_str() + word.text.size()) {
        word.kind = PdfTokenKind::number;
        word.number = v;
      }
    }
    if (!add(std::move(word))) break;
    i = j;
  }
  return tokens;
}

std::optional<std::pair<std::int32_t, std::int32_t>> parse_indirect_ref(const Tokens& tokens, std::size_t index) {
  if (index + 2 >= tokens.size() || tokens[index].kind != PdfTokenKind::number ||
      tokens[index + 1].kind != PdfTokenKind::number || !is_keyword(tokens[index + 2], "R")) {
    return std::nullopt;
  }
  const auto number = to_int32(std::trunc(tokens[index].number));
  const auto generation = to_int32(std::trunc(tokens[index + 1].number));
  if (!number || !generation) return std::nullopt;
  return std::make_pair(*number, *generation);
}

std::optional<std::int32_t> resolve_indirect_ref_after_name(std::string_view text, std::string_view name) {
  const Tokens tokens = tokenize_pdf(text);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!is_name(tokens[i], name)) continue;
    if (const auto ref = parse_indirect_ref(tokens, i + 1)) return ref->first;
  }
  return std::nullopt;
}

bool object_has_type_page(std::string_view text) {
  const Tokens tokens = tokenize_pdf(text);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (is_name(tokens[i], "/Type") && is_name(tokens[i + 1], "/Page")) return true;
  }
  return false;
}

std::optional<std::string> resolve_named_object_text(std::string_view text, const PdfObjects& objects,
                                                     std::string_view key) {
  const Tokens tokens = tokenize_pdf(text);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!is_name(tokens[i], key)) continue;
    const PdfToken& value = tokens[i + 1];
    if (is_opener(value)) {
      const std::size_t close = matching_closer(tokens, i + 1);
      std::string joined;
      for (std::size_t k = i + 1; k <= close; ++k) {
        if (!joined.empty()) joined += ' ';
        joined += tokens[k].text;
      }
      return joined;
    }
    if (const auto ref = parse_indirect_ref(tokens, i + 1)) {
      const auto it = objects.find(ref->first);
      if (it == objects.end()) return std::nullopt;
      return it->second.text;
    }
  }
  return std::nullopt;
}

std::optional<std::int32_t> parse_int_after_name(std::string_view text, std::string_view name) {
  const Tokens tokens = tokenize_pdf(text);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (is_name(tokens[i], name) && tokens[i + 1].kind == PdfTokenKind::number) {
      return to_int32(std::round(tokens[i + 1].number));  // std::round rounds halves away from zero
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> decode_stream_object_with_cap(std::string_view text, std::size_t expected,
                                                                      std::size_t cap) {
  const std::size_t keyword = text.find("stream");
  if (keyword == std::string_view::npos || expected == 0) return std::nullopt;
  std::size_t start = keyword + 6;
  if (start < text.size() && text[start] == '\r') ++start;
  if (start < text.size() && text[start] == '\n') ++start;
  const std::string_view head = text.substr(0, keyword);

  std::optional<std::size_t> length;
  const Tokens tokens = tokenize_pdf(head);
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!is_name(tokens[i], "/Length") || tokens[i + 1].kind != PdfTokenKind::number) continue;
    // An indirect length (N G R) is not followed: the data then end at
    // "endstream".
    if (!parse_indirect_ref(tokens, i + 1) && tokens[i + 1].number >= 0.0 &&
        tokens[i + 1].number <= static_cast<double>(text.size())) {
      length = static_cast<std::size_t>(tokens[i + 1].number);
    }
    break;
  }
  std::string_view data;
  if (length && start + *length <= text.size()) {
    data = text.substr(start, *length);
  } else {
    const std::size_t end = text.find("endstream", start);
    if (end == std::string_view::npos) return std::nullopt;
    data = text.substr(start, end - start);
  }
  const std::size_t limit = std::min(cap, expected);
  if (contains_case_insensitive(head, "/flatedecode")) return inflate_capped(data, limit);
  if (data.size() > limit) return std::nullopt;
  return std::vector<std::uint8_t>(data.begin(), data.end());
}

std::optional<std::vector<std::uint8_t>> decode_one_component_image_samples(std::string_view text,
                                                                           std::uint32_t width,
                                                                           std::uint32_t height) {
  const std::string_view head = object_head(text);
  const auto bits = parse_int_after_name(head, "/BitsPerComponent");
  if (!bits || (*bits != 8 && *bits != 16)) return std::nullopt;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (width == 0 || height == 0 || pixels > kMaxSamples8) return std::nullopt;
  const bool wide = *bits == 16;
  const std::size_t expected = static_cast<std::size_t>(wide ? pixels * 2 : pixels);
  auto data = decode_stream_object_with_cap(text, expected, wide ? kMaxSamples16 : kMaxSamples8);
  if (!data || data->size() != expected) return std::nullopt;
  std::vector<std::uint8_t>& d = *data;
  if (parse_int_after_name(head, "/Predictor") == 2) {
    // TIFF predictor 2 for one component: each sample is stored as its
    // difference from the sample before it in the row.
    for (std::uint32_t y = 0; y < height; ++y) {
      if (wide) {
        std::uint8_t* row = d.data() + static_cast<std::size_t>(y) * width * 2;
        for (std::uint32_t x = 1; x < width; ++x) {
          const unsigned prev = static_cast<unsigned>(row[2 * x - 2] << 8 | row[2 * x - 1]);
          const unsigned cur = static_cast<unsigned>(row[2 * x] << 8 | row[2 * x + 1]);
          const unsigned sum = (prev + cur) & 0xFFFFu;
          row[2 * x] = static_cast<std::uint8_t>(sum >> 8);
          row[2 * x + 1] = static_cast<std::uint8_t>(sum);
        }
      } else {
        std::uint8_t* row = d.data() + static_cast<std::size_t>(y) * width;
        for (std::uint32_t x = 1; x < width; ++x) row[x] = static_cast<std::uint8_t>(row[x] + row[x - 1]);
      }
    }
  }
  if (!wide) return data;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(pixels));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint64_t v = static_cast<std::uint64_t>(d[2 * i]) << 8 | d[2 * i + 1];
    // round(v × 255 / 65535) without a division: 16711936 / 2^32 = 255 / 65535
    // to within the rounding the +128 bias absorbs.
    out[i] = static_cast<std::uint8_t>(((v + 128) * 16711936ULL) >> 32);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> lookup_bytes_from_tokens(const Tokens& tokens, std::size_t index,
                                                                 const PdfObjects& objects, std::size_t count) {
  const auto ref = parse_indirect_ref(tokens, index);
  if (!ref) return std::nullopt;
  const auto it = objects.find(ref->first);
  if (it == objects.end()) return std::nullopt;
  const std::string_view text = it->second.text;
  if (text.find("stream") != std::string_view::npos) return decode_stream_object_with_cap(text, count, kMaxLookupBytes);
  const std::size_t i = skip_whitespace(text, 0);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (i < text.size() && text[i] == '(') {
    bytes = literal_string(text, i);
  } else if (i < text.size() && text[i] == '<' && text.substr(i, 2) != "<<") {
    bytes = hex_string(text, i);
  }
  if (!bytes || bytes->size() > count) return std::nullopt;
  return bytes;
}

std::optional<std::size_t> closing_token(const Tokens& tokens, std::size_t index) {
  std::ptrdiff_t depth = 0;
  for (std::size_t i = index; i < tokens.size(); ++i) {
    if (is_opener(tokens[i])) ++depth;
    if (is_closer(tokens[i]) && --depth == 0) return i;
  }
  return std::nullopt;
}

std::size_t value_end(const Tokens& tokens, std::size_t index) {
  if (index >= tokens.size()) return index;
  if (is_opener(tokens[index])) return matching_closer(tokens, index);
  if (parse_indirect_ref(tokens, index)) return index + 2;
  return index;
}

std::optional<ColourSpaceClass> parse_image_color_space_tokens(const Tokens& tokens, std::size_t first,
                                                               std::size_t last, const PdfObjects& objects,
                                                               std::string_view resources) {
  return classify(tokens, first, last, objects, resources, 0);
}

std::optional<ColourSpaceClass> parse_named_color_space_resource(std::string_view resources, std::string_view name,
                                                                 const PdfObjects& objects) {
  return classify_named(resources, name, objects, 0);
}

std::string decode_pdf_name(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '#' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi << 4 | lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_white_spot_component_name(std::string_view name) {
  std::string reduced;
  for (const unsigned char c : decode_pdf_name(name)) {
    if (std::isalnum(c)) reduced += static_cast<char>(std::tolower(c));
  }
  return reduced == "white" || reduced == "spotwhite" || reduced == "whiteink";
}

bool is_photoshop_white_spot_alias(std::string_view name) {
  std::string lowered = decode_pdf_name(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered == "spot_1";
}

PdfObjects scan_pdf_objects(std::string_view bytes) { return ObjectScanner(bytes).scan(); }

std::optional<PdfProcessAlpha> find_photoshop_process_alpha(const std::string& path, std::uint32_t page_index,
                                                            std::uint32_t width, std::uint32_t height,
                                                            SoftMaskWork& work) {
  const auto bytes = read_file_capped(path);
  if (!bytes) return std::nullopt;
  const std::string_view all = *bytes;
  if (!contains_case_insensitive(all, "/pieceinfo") && !contains_case_insensitive(all, "photoshop")) {
    return std::nullopt;
  }
  const PdfObjects objects = scan_pdf_objects(all);
  const auto trailer = classic_trailer(all);
  if (!trailer) return std::nullopt;
  const PdfObject* page = find_page(objects, *trailer, page_index);
  if (!page) return std::nullopt;
  const auto resources = page_resources(objects, *page);
  if (!resources) return std::nullopt;
  // A mask's samples depend only on the mask object and the page, so a mask
  // that many images share is decoded for the first of them only; the
  // others could only repeat its answer.
  std::set<std::int32_t> decoded_masks;
  for (const auto& [number, object] : objects) {
    const auto mask_number = full_page_soft_mask(object, width, height);
    if (!mask_number || !decoded_masks.insert(*mask_number).second) continue;
    const auto mask = objects.find(*mask_number);
    if (mask == objects.end()) continue;
    auto samples = soft_mask_samples(mask->second, objects, *resources, width, height, work);
    if (work.exhausted) return std::nullopt;
    if (!samples) continue;
    if (std::all_of(samples->begin(), samples->end(), [](std::uint8_t v) { return v == 255; })) continue;
    PdfProcessAlpha alpha;
    alpha.alpha = std::move(*samples);
    alpha.region.assign(alpha.alpha.size(), 255);
    return alpha;
  }
  return std::nullopt;
}

}  // namespace pdf_scan

std::optional<PdfProcessAlpha> find_photoshop_process_alpha(const std::string& path, std::uint32_t page_index,
                                                            std::uint32_t width, std::uint32_t height) {
  pdf_scan::SoftMaskWork work;
  return pdf_scan::find_photoshop_process_alpha(path, page_index, width, height, work);
}

}  // namespace dtf
