// The judges of path and text paints, nested content, shadings and
// patterns. The simple White plan covers White painted as filled
// rectangles (any orientation) and at most one White image; everything
// else that interacts with White is reported as needing a separation
// renderer.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

constexpr unsigned kMaxNesting = 128;

struct Box {
  double min_x, min_y, max_x, max_y;
};

Box bounds(const Quad& q) {
  Box b{q[0].x, q[0].y, q[0].x, q[0].y};
  for (const PdfWhitePoint& p : q) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

double cross(const Quad& q) {
  return (q[1].x - q[0].x) * (q[3].y - q[0].y) - (q[3].x - q[0].x) * (q[1].y - q[0].y);
}

// Calls `visit` for every string among the operands, arrays searched at any
// depth (content tokens are nested at most 128 deep).
template <typename Visit>
void each_string(QPDFObjectHandle object, Visit&& visit) {
  if (object.isString()) {
    visit(object.getStringValue());
  } else if (object.isArray()) {
    for (QPDFObjectHandle item : object.aitems()) each_string(item, visit);
  }
}

}  // namespace

bool disjoint(const Quad& a, const Quad& b) {
  const Box p = bounds(a), q = bounds(b);
  return p.max_x <= q.min_x || q.max_x <= p.min_x || q.max_y <= p.min_y || p.max_y <= q.min_y;
}

Quad Walker::display_quad(const Quad& points) const {
  const auto& [x0, y0, x1, y1] = result.visible_box;
  const double u = result.user_unit;
  Quad out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double x = points[i].x, y = points[i].y;
    PdfWhitePoint p;
    switch (result.rotation) {
      case 0:
        p = {x - x0, y1 - y};
        break;
      case 90:
        p = {y - y0, x - x0};
        break;
      case 180:
        p = {x1 - x, y - y0};
        break;
      default:
        p = {y1 - y, x1 - x};
        break;
    }
    p.x *= u;
    p.y *= u;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw std::runtime_error("PDF White: display-coordinate overflow");
    out[i] = p;
  }
  return out;
}

bool Walker::known_white(const Color& c) {
  if (c.kind == Color::kUnresolved) {
    record_unresolved(c.message);
    return false;
  }
  if (!c.message.empty()) record_unresolved(c.message);
  if (c.kind != Color::kWhite) return false;
  result.uses_white = true;
  if (oc_depth > 0) record_unresolved("optional-content visibility for White is unresolved");
  if (nesting_depth > 0) record_separation("White inside a Form, pattern or annotation requires separate compositing");
  if (!state.neutral_compositing) {
    record_separation("White transparency or transfer state requires separate compositing");
  }
  return true;
}

void Walker::paint(const Color& c, double tint, bool stroke, bool forced) {
  if (!forced && !(path_open && path_has_segments)) return;
  if (c.paints_nothing) return;
  if (c.pattern) {
    pattern_paint(c, stroke ? state.stroke_pattern : state.fill_pattern);
    return;
  }
  const bool white = known_white(c);
  // Process paints before any White are irrelevant to the White layer.
  if (!white && !result.uses_white) return;
  const bool overprint = stroke ? state.stroke_overprint : state.fill_overprint;
  // An overprinting process paint leaves the White beneath it.
  if (!white && overprint) return;

  // From here the paint is White, or a knockout of earlier White.
  if (stroke || forced || !path_is_rectangle || state.clipped || clip_pending || nesting_depth > 0 ||
      !state.neutral_compositing || c.complex_white) {
    record_separation("used White or its knockout requires non-rectangular, clipped, nested or transparent compositing");
    return;
  }
  if (white && c.indexed) {
    record_separation("Indexed vector White needs color-index evaluation");
    return;
  }
  const Quad& q = rect_quad;
  const double area = cross(q);
  if (area == 0.0 || !std::isfinite(area)) {
    record_separation("degenerate White rectangle has device-dependent coverage");
    return;
  }
  if (white_image_count > 0) {
    if (white || !disjoint(white_image_quad, q)) {
      record_separation("mixed White image/vector composition requires a separation renderer");
    }
    return;
  }
  if (white) {
    ++white_vector_count;
    if (mode != PdfWhiteReadMode::Inspect && !white_rectangle_mark(c, overprint)) return;
  }
  if (mode == PdfWhiteReadMode::ExtractWhitePlan || mode == PdfWhiteReadMode::ExtractWhitePlanAndProcessPage) {
    PdfWhitePaint record;
    record.kind = 0;
    record.quad = display_quad(q);
    // round(clamp(tint) x 255), halves away from zero.
    record.coverage = white ? static_cast<std::uint8_t>(std::lround(std::clamp(tint, 0.0, 1.0) * 255.0)) : 0;
    record.white = white;
    record.overprint = overprint;
    result.paints.push_back(std::move(record));
  }
}

void Walker::nested_content(QPDFObjectHandle stream, QPDFObjectHandle stream_resources, const std::string& label) {
  if (!stream.isStream()) {
    record_unresolved("invoked " + label + " has no content stream");
    return;
  }
  if (nesting_depth >= kMaxNesting) {
    record_unresolved("nested content depth exceeded");
    return;
  }
  const QPDFObjGen identity = stream.getObjGen();
  if (!active_streams.insert(identity).second) {
    record_unresolved("circular invoked " + label);
    return;
  }

  QPDFObjectHandle saved_resources = resources;
  State saved_state = state;
  std::vector<State> saved_stack = std::move(state_stack);
  const bool saved_open = path_open, saved_segments = path_has_segments, saved_rectangle = path_is_rectangle,
             saved_clip = clip_pending;
  const Quad saved_quad = rect_quad;
  std::vector<bool> saved_marked = std::move(marked_stack);
  const unsigned saved_oc = oc_depth;
  const bool saved_in_text = in_text, saved_text_clip = text_clip_pending;

  if (stream_resources.isDictionary()) resources = stream_resources;
  // The nested content starts in the caller's graphics state; its own
  // matrix and bounding box are not applied, since any White or knockout
  // inside nested content is refused and so never reaches the plan.
  // oc_depth is kept: White in a Form inside optional content is still seen
  // as optional.
  state_stack.clear();
  marked_stack.clear();
  in_text = text_clip_pending = false;
  path_open = path_has_segments = path_is_rectangle = clip_pending = false;
  ++nesting_depth;

  try {
    const ContentCallback nested = [this](const std::string& op, std::vector<QPDFObjectHandle>& operands,
                                          ContentRange) { operation(op, operands); };
    document.content(stream, nested, label, nullptr);
    if (!state_stack.empty() || !marked_stack.empty() || in_inline_image || in_text) {
      record_unresolved("incomplete nested graphics/marked/inline/text state");
    }
  } catch (const std::exception& e) {
    record_unresolved(exception_problem(e, document.qpdf().getFilename()));
  }

  --nesting_depth;
  active_streams.erase(identity);
  resources = saved_resources;
  state = std::move(saved_state);
  state_stack = std::move(saved_stack);
  path_open = saved_open;
  path_has_segments = saved_segments;
  path_is_rectangle = saved_rectangle;
  clip_pending = saved_clip;
  rect_quad = saved_quad;
  marked_stack = std::move(saved_marked);
  oc_depth = saved_oc;
  in_text = saved_in_text;
  text_clip_pending = saved_text_clip;
}

void Walker::shading(QPDFObjectHandle object) {
  QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
  if (!dict.isDictionary()) {
    record_unresolved("unresolved used shading");
    return;
  }
  const Color c = color(dict.getKey("/ColorSpace"), 0, {});
  if (c.paints_nothing) return;
  if (known_white(c) || (result.uses_white && !state.fill_overprint)) {
    record_separation("shading interacting with White requires a separation renderer");
  }
}

void Walker::pattern_paint(const Color& c, const std::string& name) {
  if (c.paints_nothing) return;
  QPDFObjectHandle entry = resource_entry("/Pattern", name);
  QPDFObjectHandle dict = entry.isStream() ? entry.getDict() : entry;
  if (!dict.isDictionary()) {
    record_unresolved("unresolved used Pattern");
    return;
  }
  QPDFObjectHandle type = dict.getKey("/PatternType");
  if (type.isInteger() && type.getIntValue() == 1 && entry.isStream()) {
    QPDFObjectHandle paint_type = dict.getKey("/PaintType");
    if (!paint_type.isInteger() || (paint_type.getIntValue() != 1 && paint_type.getIntValue() != 2)) {
      record_unresolved("unresolved tiling-pattern paint type");
      return;
    }
    const State saved = state;
    if (paint_type.getIntValue() == 2) {
      // Uncoloured: the cell paints in the colour that selected the pattern.
      state.fill = c;
      state.fill.pattern = false;
    } else {
      // Coloured: the cell brings its own colours; it starts from a plain
      // one-component process colour.
      Color cell;
      cell.kind = Color::kProcess;
      cell.components = 1;
      state.fill = cell;
    }
    state.stroke = state.fill;
    nested_content(entry, dict.getKey("/Resources"), "tiling pattern");
    state = saved;
  } else if (type.isInteger() && type.getIntValue() == 2) {
    shading(dict.getKey("/Shading"));
  } else {
    record_unresolved("unresolved used Pattern type");
    return;
  }
  if (result.uses_white) record_separation("Pattern coverage interacting with White requires a separation renderer");
}

void Walker::text_paint(const std::vector<QPDFObjectHandle>& operands) {
  bool shows_glyphs = false;
  for (QPDFObjectHandle operand : operands) {
    each_string(operand, [&](const std::string& text) { shows_glyphs = shows_glyphs || !text.empty(); });
  }
  if (!shows_glyphs) return;
  if (!state.font.isDictionary()) {
    record_unresolved("painted text has no resolved font");
    return;
  }
  QPDFObjectHandle subtype = state.font.getKey("/Subtype");
  const std::string kind = subtype.isName() ? subtype.getName() : std::string();
  if (kind == "/Type3") {
    type3_text_paint(operands);
    return;
  }
  if (kind != "/Type0" && kind != "/Type1" && kind != "/MMType1" && kind != "/TrueType") {
    record_unresolved("painted text uses an unresolved font subtype");
    return;
  }
  if (state.render_mode >= 4) text_clip_pending = true;
  if (state.render_mode == 3 || state.render_mode == 7) return;
  const int r = state.render_mode % 4;
  // Forced paints never pass the rectangle test: White text, and text that
  // knocks out White, always need a separation renderer.
  if (r == 0 || r == 2) paint(state.fill, state.fill_white_tint, false, true);
  if (r == 1 || r == 2) paint(state.stroke, state.stroke_white_tint, true, true);
}

void Walker::type3_text_paint(const std::vector<QPDFObjectHandle>& operands) {
  QPDFObjectHandle font = state.font;
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  QPDFObjectHandle procs = font.getKey("/CharProcs");
  if (!encoding.isDictionary() || !procs.isDictionary()) {
    record_unresolved("painted Type3 font has no explicit Encoding/CharProcs dictionary");
    return;
  }
  QPDFObjectHandle differences = encoding.getKey("/Differences");
  if (!differences.isArray()) {
    record_unresolved("painted Type3 font Encoding has no complete Differences array");
    return;
  }
  // Base encodings are not consulted: every shown code needs an explicit
  // name.
  std::array<std::string, 256> glyphs;
  long long code = -1;
  for (QPDFObjectHandle entry : bounded_items(differences)) {
    if (entry.isInteger()) {
      code = entry.getIntValue();
      if (code < 0 || code > 255) {
        record_unresolved("painted Type3 font Encoding has an invalid Differences code");
        return;
      }
    } else if (entry.isName() && code >= 0 && code < 256) {
      glyphs[static_cast<std::size_t>(code)] = entry.getName();
      ++code;
    } else {
      record_unresolved("painted Type3 font Encoding has an invalid Differences entry");
      return;
    }
  }
  QPDFObjectHandle font_resources = font.getKey("/Resources");
  if (!font_resources.isNull() && !font_resources.isDictionary()) {
    record_unresolved("painted Type3 font Resources entry is invalid");
    return;
  }
  std::string codes;
  for (QPDFObjectHandle operand : operands) {
    each_string(operand, [&](const std::string& text) { codes += text; });
  }
  std::set<std::string> walked;
  for (unsigned char ch : codes) {
    const std::string& glyph = glyphs[ch];
    if (glyph.empty()) {
      record_unresolved("painted Type3 character has no explicit Differences mapping");
      return;
    }
    if (!walked.insert(glyph).second) continue;
    QPDFObjectHandle proc = procs.getKey(glyph);
    if (proc.isNull()) continue;
    if (!proc.isStream()) {
      record_unresolved("painted Type3 CharProc is not a content stream");
      return;
    }
    nested_content(proc, font_resources, "Type3 glyph");
  }
  if (state.render_mode >= 4) text_clip_pending = true;
}

}  // namespace dtf::pdf_white
