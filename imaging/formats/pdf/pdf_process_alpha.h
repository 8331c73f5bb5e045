#pragma once

// The process alpha of a PDF page saved by Photoshop: the soft mask (/SMask)
// of the full-page image that carries the page's transparency. A small,
// forgiving reader of its own (indirect objects found by scanning bytes, the
// classic cross-reference trailer, the page tree, resources, image
// dictionaries, colour spaces and raw or Flate stream data) that never
// throws for a malformed file: every anomaly means no process alpha.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dtf {

struct PdfProcessAlpha {
  std::vector<std::uint8_t> alpha;   // width × height, rows top first
  std::vector<std::uint8_t> region;  // width × height, every byte 255
};

// The soft mask of a full-page image of exactly width × height samples on
// the page, or nothing. Only files marked by Photoshop are scanned.
std::optional<PdfProcessAlpha> find_photoshop_process_alpha(const std::string& path, std::uint32_t page_index,
                                                            std::uint32_t width, std::uint32_t height);

namespace pdf_scan {

enum class PdfTokenKind : std::int32_t {
  number = 0,
  name = 1,
  keyword = 2,
  array_open = 3,   // "["
  array_close = 4,  // "]"
  dict_open = 5,    // "<<"
  dict_close = 6,   // ">>"
};

struct PdfToken {
  PdfTokenKind kind = PdfTokenKind::keyword;
  std::string text;  // as written; a name keeps its leading '/'
  double number = 0.0;
};

struct PdfObject {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  std::string text;  // the bytes between "obj" and "endobj"
};
using PdfObjects = std::map<std::int32_t, PdfObject>;
using Tokens = std::vector<PdfToken>;

struct ColourSpaceClass {
  bool separation = false;
  bool gray = false;
  bool indexed = false;
  bool white = false;
  std::string lookup;
};

// At most this many tokens; a longer text tokenizes to nothing.
inline constexpr std::size_t kMaxTokens = 750000;

bool is_pdf_delimiter(unsigned char byte);
Tokens tokenize_pdf(std::string_view text);

std::optional<std::pair<std::int32_t, std::int32_t>> parse_indirect_ref(const Tokens& tokens, std::size_t index);
std::optional<std::int32_t> resolve_indirect_ref_after_name(std::string_view text, std::string_view name);
bool object_has_type_page(std::string_view text);
std::optional<std::string> resolve_named_object_text(std::string_view text, const PdfObjects& objects,
                                                     std::string_view key);
std::optional<std::int32_t> parse_int_after_name(std::string_view text, std::string_view name);

std::optional<std::vector<std::uint8_t>> decode_one_component_image_samples(std::string_view text,
                                                                           std::uint32_t width,
                                                                           std::uint32_t height);
std::optional<std::vector<std::uint8_t>> decode_stream_object_with_cap(std::string_view text, std::size_t expected,
                                                                      std::size_t cap);
std::optional<std::vector<std::uint8_t>> lookup_bytes_from_tokens(const Tokens& tokens, std::size_t index,
                                                                 const PdfObjects& objects, std::size_t count);

// The index of the closer matching the opener at `index`, nesting counted
// over both bracket kinds; nothing when it is unmatched.
std::optional<std::size_t> closing_token(const Tokens& tokens, std::size_t index);
// The index of the last token of the value that starts at `index`: the
// matching closer of an array or dictionary (the last token when there is
// none), the R of an indirect reference, or the token itself.
std::size_t value_end(const Tokens& tokens, std::size_t index);
std::optional<ColourSpaceClass> parse_image_color_space_tokens(const Tokens& tokens, std::size_t first,
                                                               std::size_t last, const PdfObjects& objects,
                                                               std::string_view resources);
std::optional<ColourSpaceClass> parse_named_color_space_resource(std::string_view resources, std::string_view name,
                                                                 const PdfObjects& objects);
std::string decode_pdf_name(std::string_view text);
bool is_white_spot_component_name(std::string_view name);
bool is_photoshop_white_spot_alias(std::string_view name);

// Every indirect object of the bytes, found by scanning (cross-reference
// offsets are not trusted); at most 100000, later definitions winning.
PdfObjects scan_pdf_objects(std::string_view bytes);

// Soft-mask decoding of one search for a page's process alpha: each mask
// object is decoded at most once, and all decodes together stay within a
// budget of decoded bytes (two 16-bit masks of the largest size read).
// The search runs under the renderer's process-wide lock, so a file whose
// masks would cost more is given no process alpha instead.
inline constexpr std::uint64_t kSoftMaskDecodeBudget = 256000000;

struct SoftMaskWork {
  std::uint64_t budget_bytes = kSoftMaskDecodeBudget;
  std::size_t decodes = 0;          // soft masks decoded
  std::uint64_t decoded_bytes = 0;  // the most those decodes could produce
  bool exhausted = false;           // a mask was left undecoded for the budget
};

// find_photoshop_process_alpha, accounting its decodes in `work`.
std::optional<PdfProcessAlpha> find_photoshop_process_alpha(const std::string& path, std::uint32_t page_index,
                                                            std::uint32_t width, std::uint32_t height,
                                                            SoftMaskWork& work);

}  // namespace pdf_scan
}  // namespace dtf
