#pragma once

// The White walker: walks one page of a bounded Document as a stream of
// content operators, keeps just enough graphics state to judge every paint
// as White, knockout of White, or irrelevant, records the White plan in
// display space and the object marks from which the process-only page is
// projected.
//
// Internal to the inspector (imaging/pdf_white); not a public interface.

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "imaging/pdf_white/pdf_document_internal.h"
#include "imaging/pdf_white/pdf_white_structure.h"

namespace dtf::pdf_white {

// a, b, c, d, e, f in PDF order.
using Matrix = std::array<double, 6>;
using Quad = std::array<PdfWhitePoint, 4>;

inline constexpr Matrix kIdentity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

// The resolved form of a colour space.
struct Color {
  static constexpr std::uint32_t kProcess = 0;
  static constexpr std::uint32_t kWhite = 1;
  static constexpr std::uint32_t kUnresolved = 2;
  static constexpr std::uint32_t kOtherFamily = 0;
  static constexpr std::uint32_t kSeparation = 1;
  static constexpr std::uint32_t kDeviceN = 2;

  std::uint32_t kind = kUnresolved;
  std::uint32_t family = kOtherFamily;
  std::uint32_t components = 0;
  std::uint32_t white_index = 0;
  // DeviceN component indices of /Cyan, /Magenta, /Yellow, /Black; -1 absent.
  std::array<std::int32_t, 4> process_index{-1, -1, -1, -1};
  bool indexed = false;
  bool paints_nothing = false;
  bool pattern = false;
  // A DeviceN the plan cannot treat as plain White plus process.
  bool complex_white = false;
  std::uint32_t index_max = 0;
  QPDFObjectHandle lookup;
  // Why an unresolved colour is unresolved, or a warning that makes a
  // resolved colour unusable once painted.
  std::string message;
};

// True for the colorant names that mean the dedicated White ink.
bool explicit_white(const std::string& name);
// True for the Photoshop-style alias "/Spot_1", in any letter case.
bool photoshop_alias(const std::string& name);

// The point (x, y) under matrix m; throws on a non-finite result.
PdfWhitePoint transform(const Matrix& m, double x, double y);
// True when the bounding boxes of the quadrilaterals do not overlap with
// positive area (touching boxes are disjoint).
bool disjoint(const Quad& a, const Quad& b);
// The quadrilateral as a closed path in the coordinate system of m.
std::string local_quad_path(const Quad& q, const Matrix& m);
// Fixed-point with 12 decimals, trailing zeros and point removed.
std::string pdf_number(double value);

// One object of the page content as the process projection sees it.
struct ProcessMark {
  ContentRange range;
  Matrix ctm = kIdentity;
  bool clippable = false;
  bool white = false;
  bool white_overprint = false;
  Quad quad{};
  std::string prefix;
  std::string suffix;
  bool has_quad = false;
  std::uint64_t operator_offset = 0;
  std::string operator_replacement;
};

class Walker {
 public:
  // The part of the graphics state that q saves and Q restores.
  struct State {
    Color fill;
    Color stroke;
    double fill_white_tint = 0.0;
    double stroke_white_tint = 0.0;
    std::array<double, 4> fill_process{0.0, 0.0, 0.0, 0.0};
    Matrix ctm = kIdentity;
    bool fill_overprint = false;
    bool stroke_overprint = false;
    bool clipped = false;
    bool neutral_compositing = true;
    std::int32_t render_mode = 0;
    QPDFObjectHandle font;
    std::string fill_pattern;
    std::string stroke_pattern;
  };

  // One q of page content not yet matched by Q.
  struct SavedSpan {
    ContentRange range;
    Matrix ctm = kIdentity;
    std::size_t mark_count = 0;
    std::uint64_t edit_count = 0;
    bool collapsible = false;
  };

  Walker(Document& document, PdfWhiteReadMode mode);

  // Walks the page once and moves the result out.
  PdfWhiteStructure run(std::uint32_t page_index);

  // The colour of a colour-space object in the current resources. A bad
  // space gives an unresolved colour; only alias selection may throw.
  Color color(QPDFObjectHandle space, unsigned depth, std::set<std::string> visited);
  bool alias_is_selected(bool& multiple);

  // One content operator.
  void operation(const std::string& op, std::vector<QPDFObjectHandle>& operands);

 private:
  // Verdict recording: the first text stays the reason.
  void set_reason(const std::string& text);
  void record_unresolved(const std::string& text);
  void record_separation(const std::string& text);

  // Page walk pieces.
  void walk_annotations(QPDFObjectHandle annots);
  void final_verdict();
  State initial_state();

  // Operators.
  // The entry `name` of the resource category (/XObject, /Font, ...), or
  // null when either is missing or not a dictionary.
  QPDFObjectHandle resource_entry(const char* category, const std::string& name);
  void set_color_space(bool fill_side, QPDFObjectHandle name);
  bool set_color_components(bool fill_side, std::vector<QPDFObjectHandle> operands);
  void set_device_color(bool fill_side, const char* space, double tint);
  void paint_path(const std::string& op);
  void invoke_xobject(const std::string& name);
  void apply_ext_gstate(const std::string& op, const std::string& name);
  void inline_image_data(std::vector<QPDFObjectHandle>& operands);
  void inline_image_end();

  // Paints.
  bool known_white(const Color& color);
  void paint(const Color& color, double tint, bool stroke, bool forced);
  void image(QPDFObjectHandle stream);
  void white_image(QPDFObjectHandle stream, const Color& color);
  void nested_content(QPDFObjectHandle stream, QPDFObjectHandle stream_resources, const std::string& label);
  void shading(QPDFObjectHandle object);
  void pattern_paint(const Color& color, const std::string& name);
  void text_paint(const std::vector<QPDFObjectHandle>& operands);
  void type3_text_paint(const std::vector<QPDFObjectHandle>& operands);
  Quad display_quad(const Quad& points) const;

  // Projection marks.
  void projection_step(const std::string& op, std::vector<QPDFObjectHandle>& operands);
  void append_mark(ContentRange range, const Matrix& ctm, bool clippable);
  bool white_rectangle_mark(const Color& color, bool overprint);
  void white_image_mark();
  void empty_image_mark();
  void charge_intersections(std::uint64_t count);
  void text_script_step(const std::string& op, std::vector<QPDFObjectHandle>& operands);

  // Process projection and page.
  void project();
  void emit_process_page(std::string projected);

  Document& document;
  PdfWhiteReadMode mode;
  PdfWhiteStructure result;
  bool complete = true;
  bool separable = true;
  QPDFObjectHandle resources;
  std::string content;
  std::uint32_t page_index_ = 0;

  // Graphics state and content structure.
  State state;
  std::vector<State> state_stack;
  ContentRange current_range;
  bool path_open = false;
  bool path_has_segments = false;
  bool path_is_rectangle = false;
  bool clip_pending = false;
  Quad rect_quad{};
  unsigned nesting_depth = 0;
  std::vector<bool> marked_stack;
  unsigned oc_depth = 0;
  std::int32_t compat_depth = 0;
  bool in_text = false;
  bool text_clip_pending = false;
  bool in_inline_image = false;
  Color inline_color;
  bool inline_is_mask = false;

  // Paint bookkeeping.
  std::uint64_t white_image_count = 0;
  std::uint64_t white_vector_count = 0;
  Quad white_image_quad{};
  std::set<QPDFObjGen> active_streams;

  // Projection bookkeeping.
  std::vector<ProcessMark> marks;
  std::vector<SavedSpan> saved_spans;
  // q operators beyond the tracked spans. Past 128 open q the walk is
  // already incomplete (the graphics-state stack refuses the 129th), so
  // their spans are only counted to keep Q pairing with the right span.
  std::uint64_t untracked_spans = 0;
  std::uint64_t projection_edits = 0;
  std::uint64_t intersection_charges = 0;
  std::uint64_t path_start = 0;
  Matrix path_ctm = kIdentity;
  bool path_interrupted = false;
  std::uint64_t text_start = 0;
  Matrix text_ctm = kIdentity;
  bool text_replayable = false;
  std::string text_script;
  std::uint64_t inline_start = 0;

  // Alias selection depends only on the resources being walked; the last
  // answer is kept so that content selecting a Spot_1 colour again and
  // again does not revisit every colour space each time.
  QPDFObjectHandle alias_cache_resources;
  bool alias_cache_valid = false;
  bool alias_cache_selected = false;
  bool alias_cache_multiple = false;
};

}  // namespace dtf::pdf_white
