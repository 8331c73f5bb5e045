// The operator dispatcher and the graphics state it keeps. Every operator
// of the content-stream syntax has a fixed operand signature; a mismatch or
// an unknown operator makes the walk incomplete rather than being skipped.

#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

enum class Op {
  q, Q, cm, cs, CS, sc, scn, SC, SCN, g, G, rg, RG, k, K,
  re, m, l, c, v, y, h, W, Wstar,
  f, F, fstar, S, s, B, Bstar, b, bstar, n,
  Do, sh, gs, Tf, Tr, Tj, quote, TJ, doublequote,
  BI, ID, EI, BMC, BDC, EMC, MP, DP, BX, EX, BT, ET, Tstar,
  one_number, two_numbers, six_numbers, d, ri,
};

const std::unordered_map<std::string, Op>& operator_table() {
  static const std::unordered_map<std::string, Op> table = {
      {"q", Op::q},     {"Q", Op::Q},         {"cm", Op::cm},     {"cs", Op::cs},       {"CS", Op::CS},
      {"sc", Op::sc},   {"scn", Op::scn},     {"SC", Op::SC},     {"SCN", Op::SCN},     {"g", Op::g},
      {"G", Op::G},     {"rg", Op::rg},       {"RG", Op::RG},     {"k", Op::k},         {"K", Op::K},
      {"re", Op::re},   {"m", Op::m},         {"l", Op::l},       {"c", Op::c},         {"v", Op::v},
      {"y", Op::y},     {"h", Op::h},         {"W", Op::W},       {"W*", Op::Wstar},    {"f", Op::f},
      {"F", Op::F},     {"f*", Op::fstar},    {"S", Op::S},       {"s", Op::s},         {"B", Op::B},
      {"B*", Op::Bstar}, {"b", Op::b},        {"b*", Op::bstar},  {"n", Op::n},         {"Do", Op::Do},
      {"sh", Op::sh},   {"gs", Op::gs},       {"Tf", Op::Tf},     {"Tr", Op::Tr},       {"Tj", Op::Tj},
      {"'", Op::quote}, {"TJ", Op::TJ},       {"\"", Op::doublequote},                    {"BI", Op::BI},
      {"ID", Op::ID},   {"EI", Op::EI},       {"BMC", Op::BMC},   {"BDC", Op::BDC},     {"EMC", Op::EMC},
      {"MP", Op::MP},   {"DP", Op::DP},       {"BX", Op::BX},     {"EX", Op::EX},       {"BT", Op::BT},
      {"ET", Op::ET},   {"T*", Op::Tstar},    {"w", Op::one_number}, {"J", Op::one_number},
      {"j", Op::one_number}, {"M", Op::one_number}, {"i", Op::one_number}, {"Tc", Op::one_number},
      {"Tw", Op::one_number}, {"Tz", Op::one_number}, {"TL", Op::one_number}, {"Ts", Op::one_number},
      {"Td", Op::two_numbers}, {"TD", Op::two_numbers}, {"d0", Op::two_numbers},
      {"Tm", Op::six_numbers}, {"d1", Op::six_numbers}, {"d", Op::d}, {"ri", Op::ri},
  };
  return table;
}

constexpr std::size_t kMaxSavedStates = 128;
constexpr std::size_t kMaxMarkedSections = 128;
constexpr std::int32_t kMaxCompatDepth = 128;

bool one_name(std::vector<QPDFObjectHandle>& operands) { return operands.size() == 1 && operands[0].isName(); }

bool is_finite_number(QPDFObjectHandle value) { return numbers({value}, 1); }

}  // namespace

PdfWhitePoint transform(const Matrix& m, double x, double y) {
  const PdfWhitePoint p{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
    throw std::runtime_error("PDF White: non-finite transformed coordinate");
  }
  return p;
}

void Walker::operation(const std::string& op, std::vector<QPDFObjectHandle>& operands) {
  if (mode != PdfWhiteReadMode::Inspect && nesting_depth == 0) projection_step(op, operands);

  const auto found = operator_table().find(op);
  if (found == operator_table().end()) {
    if (compat_depth == 0) record_unresolved("unresolved used PDF operator " + op);
    return;
  }
  const std::size_t count = operands.size();
  auto operand_error = [&] { record_unresolved("invalid or unresolved PDF operator " + op); };
  auto check = [&](bool ok) {
    if (!ok) operand_error();
    return ok;
  };
  // Names the limit, so that a deeply nested but otherwise valid page does
  // not read as a malformed operator.
  auto nesting_error = [&](std::size_t limit, const char* what) {
    record_unresolved("invalid or unresolved PDF operator " + op + ": more than " + std::to_string(limit) +
                      " nested " + what);
  };
  auto path_element = [&](bool segment) {
    path_open = true;
    path_is_rectangle = false;
    if (segment) path_has_segments = true;
  };

  switch (found->second) {
    case Op::q:
      if (!check(count == 0)) break;
      if (state_stack.size() >= kMaxSavedStates) {
        nesting_error(kMaxSavedStates, "q, the graphics-state nesting limit");
        break;
      }
      state_stack.push_back(state);
      break;
    case Op::Q:
      if (check(count == 0 && !state_stack.empty())) {
        state = state_stack.back();
        state_stack.pop_back();
      }
      break;
    case Op::cm: {
      if (!check(numbers(operands, 6))) break;
      double o[6];
      for (int i = 0; i < 6; ++i) o[i] = operands[static_cast<std::size_t>(i)].getNumericValue();
      const Matrix& m = state.ctm;
      // Each two-product sum is one fused multiply-add of the first product
      // with the rounded second one; the translation is added afterwards.
      const Matrix next{std::fma(o[0], m[0], o[1] * m[2]),      std::fma(o[0], m[1], o[1] * m[3]),
                        std::fma(o[2], m[0], o[3] * m[2]),      std::fma(o[2], m[1], o[3] * m[3]),
                        std::fma(o[4], m[0], o[5] * m[2]) + m[4], std::fma(o[4], m[1], o[5] * m[3]) + m[5]};
      for (double value : next) {
        if (!std::isfinite(value)) throw std::runtime_error("PDF White: non-finite transform");
      }
      state.ctm = next;
      break;
    }
    case Op::cs:
    case Op::CS:
      if (check(one_name(operands))) set_color_space(found->second == Op::cs, operands[0]);
      break;
    case Op::sc:
    case Op::scn:
    case Op::SC:
    case Op::SCN: {
      const bool fill_side = found->second == Op::sc || found->second == Op::scn;
      check(set_color_components(fill_side, operands));
      break;
    }
    case Op::g:
    case Op::G:
      if (check(numbers(operands, 1))) {
        set_device_color(found->second == Op::g, "/DeviceGray", operands[0].getNumericValue());
      }
      break;
    case Op::rg:
    case Op::RG:
      if (check(numbers(operands, 3))) {
        set_device_color(found->second == Op::rg, "/DeviceRGB", operands[0].getNumericValue());
      }
      break;
    case Op::k:
    case Op::K:
      if (check(numbers(operands, 4))) {
        set_device_color(found->second == Op::k, "/DeviceCMYK", operands[0].getNumericValue());
      }
      break;
    case Op::re: {
      if (!check(numbers(operands, 4))) break;
      const double x = operands[0].getNumericValue(), y = operands[1].getNumericValue();
      const double w = operands[2].getNumericValue(), h = operands[3].getNumericValue();
      path_is_rectangle = !path_open;
      path_open = path_has_segments = true;
      rect_quad = {transform(state.ctm, x, y), transform(state.ctm, x + w, y), transform(state.ctm, x + w, y + h),
                   transform(state.ctm, x, y + h)};
      break;
    }
    case Op::m:
      if (check(numbers(operands, 2))) path_element(false);
      break;
    case Op::l:
      if (check(numbers(operands, 2))) path_element(true);
      break;
    case Op::c:
      if (check(numbers(operands, 6))) path_element(true);
      break;
    case Op::v:
    case Op::y:
      if (check(numbers(operands, 4))) path_element(true);
      break;
    case Op::h:
      if (check(count == 0)) path_element(true);
      break;
    case Op::W:
    case Op::Wstar:
      if (check(count == 0)) clip_pending = true;
      break;
    case Op::f:
    case Op::F:
    case Op::fstar:
    case Op::S:
    case Op::s:
    case Op::B:
    case Op::Bstar:
    case Op::b:
    case Op::bstar:
    case Op::n:
      if (check(count == 0)) paint_path(op);
      break;
    case Op::Do:
      if (check(one_name(operands))) invoke_xobject(operands[0].getName());
      break;
    case Op::sh:
      if (check(one_name(operands))) shading(resource_entry("/Shading", operands[0].getName()));
      break;
    case Op::gs:
      if (check(one_name(operands))) apply_ext_gstate(op, operands[0].getName());
      break;
    case Op::Tf:
      if (check(count == 2 && operands[0].isName() && is_finite_number(operands[1]))) {
        state.font = resource_entry("/Font", operands[0].getName());
      }
      break;
    case Op::Tr:
      if (check(count == 1 && operands[0].isInteger() && operands[0].getIntValue() >= 0 &&
                operands[0].getIntValue() <= 7)) {
        state.render_mode = static_cast<std::int32_t>(operands[0].getIntValue());
      }
      break;
    case Op::Tj:
    case Op::quote:
      if (check(count == 1 && operands[0].isString())) text_paint(operands);
      break;
    case Op::TJ:
      if (check(count == 1 && operands[0].isArray())) text_paint(operands);
      break;
    case Op::doublequote:
      if (check(count == 3 && is_finite_number(operands[0]) && is_finite_number(operands[1]) &&
                operands[2].isString())) {
        text_paint(operands);
      }
      break;
    case Op::BI:
      if (check(count == 0 && !in_inline_image)) {
        in_inline_image = true;
        inline_color = Color{};
        inline_is_mask = false;
      }
      break;
    case Op::ID: {
      bool pairs = in_inline_image && count % 2 == 0;
      for (std::size_t i = 0; pairs && i < count; i += 2) pairs = operands[i].isName();
      if (check(pairs)) inline_image_data(operands);
      break;
    }
    case Op::EI:
      if (check(in_inline_image && count == 1 && operands[0].isInlineImage())) inline_image_end();
      break;
    case Op::BMC:
    case Op::BDC: {
      const bool signature = found->second == Op::BMC ? one_name(operands) : (count == 2 && operands[0].isName());
      if (!check(signature)) break;
      if (marked_stack.size() >= kMaxMarkedSections) {
        nesting_error(kMaxMarkedSections, "marked-content sections, the marked-content nesting limit");
        break;
      }
      const bool optional_content = operands[0].getName() == "/OC";
      marked_stack.push_back(optional_content);
      if (optional_content) ++oc_depth;
      break;
    }
    case Op::EMC:
      if (check(count == 0 && !marked_stack.empty())) {
        if (marked_stack.back()) --oc_depth;
        marked_stack.pop_back();
      }
      break;
    case Op::MP:
      check(one_name(operands));
      break;
    case Op::DP:
      check(count == 2 && operands[0].isName());
      break;
    case Op::BX:
      if (!check(count == 0)) break;
      if (compat_depth >= kMaxCompatDepth) {
        nesting_error(static_cast<std::size_t>(kMaxCompatDepth), "BX sections, the compatibility-section nesting limit");
        break;
      }
      ++compat_depth;
      break;
    case Op::EX:
      if (check(count == 0 && compat_depth > 0)) --compat_depth;
      break;
    case Op::BT:
      if (check(count == 0 && !in_text)) {
        in_text = true;
        text_clip_pending = false;
      }
      break;
    case Op::ET:
      if (check(count == 0 && in_text)) {
        if (text_clip_pending) state.clipped = true;
        in_text = text_clip_pending = false;
      }
      break;
    case Op::Tstar:
      check(count == 0);
      break;
    case Op::one_number:
      check(numbers(operands, 1));
      break;
    case Op::two_numbers:
      check(numbers(operands, 2));
      break;
    case Op::six_numbers:
      check(numbers(operands, 6));
      break;
    case Op::d:
      check(count == 2 && operands[0].isArray() && is_finite_number(operands[1]));
      break;
    case Op::ri:
      check(one_name(operands));
      break;
  }
}

QPDFObjectHandle Walker::resource_entry(const char* category, const std::string& name) {
  QPDFObjectHandle table = resources.isDictionary() ? resources.getKey(category) : QPDFObjectHandle::newNull();
  return table.isDictionary() ? table.getKey(name) : QPDFObjectHandle::newNull();
}

void Walker::set_color_space(bool fill_side, QPDFObjectHandle name) {
  const Color resolved = color(name, 0, {});
  const double tint = resolved.kind == Color::kWhite ? 1.0 : 0.0;
  if (fill_side) {
    state.fill = resolved;
    state.fill_white_tint = tint;
    state.fill_pattern.clear();
    for (std::size_t i = 0; i < 4; ++i) state.fill_process[i] = resolved.process_index[i] >= 0 ? 1.0 : 0.0;
  } else {
    state.stroke = resolved;
    state.stroke_white_tint = tint;
    state.stroke_pattern.clear();
  }
}

bool Walker::set_color_components(bool fill_side, std::vector<QPDFObjectHandle> operands) {
  const Color& c = fill_side ? state.fill : state.stroke;
  std::string pattern_name;
  if (c.pattern) {
    if (operands.empty() || !operands.back().isName()) return false;
    pattern_name = operands.back().getName();
    operands.pop_back();
  }
  if (!numbers(operands, c.components)) return false;
  if (c.components == 0 && !c.pattern) return false;
  if (c.pattern) (fill_side ? state.fill_pattern : state.stroke_pattern) = pattern_name;
  // An Indexed space keeps its base's component indices but takes one
  // operand (the index); indices past the operands read as 0.
  auto component = [&](std::int64_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < operands.size()
               ? operands[static_cast<std::size_t>(index)].getNumericValue()
               : 0.0;
  };
  if (c.components > 0) (fill_side ? state.fill_white_tint : state.stroke_white_tint) = component(c.white_index);
  if (fill_side) {
    for (std::size_t i = 0; i < 4; ++i) state.fill_process[i] = component(c.process_index[i]);
  }
  return true;
}

void Walker::set_device_color(bool fill_side, const char* space, double tint) {
  const Color resolved = color(QPDFObjectHandle::newName(space), 0, {});
  if (fill_side) {
    state.fill = resolved;
    state.fill_white_tint = tint;
    state.fill_pattern.clear();
  } else {
    state.stroke = resolved;
    state.stroke_white_tint = tint;
    state.stroke_pattern.clear();
  }
}

void Walker::paint_path(const std::string& op) {
  const bool fills = op != "S" && op != "s" && op != "n";
  const bool strokes = op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" || op == "b*";
  if (fills) {
    if (strokes && state.fill.kind == Color::kWhite) {
      record_separation("combined named White fill and stroke requires per-ink composition");
    }
    paint(state.fill, state.fill_white_tint, false, false);
  }
  if (strokes) paint(state.stroke, state.stroke_white_tint, true, false);
  if (clip_pending) state.clipped = true;
  path_open = path_has_segments = path_is_rectangle = clip_pending = false;
}

void Walker::invoke_xobject(const std::string& name) {
  QPDFObjectHandle xobject = resource_entry("/XObject", name);
  if (!xobject.isStream()) {
    record_unresolved("unresolved invoked XObject " + name);
    return;
  }
  QPDFObjectHandle subtype = dict_get(xobject, "/Subtype");
  const std::string kind = subtype.isName() ? subtype.getName() : std::string();
  if (kind == "/Image") {
    if (mode != PdfWhiteReadMode::Inspect && nesting_depth == 0 && !marks.empty()) {
      ProcessMark& mark = marks.back();
      mark.quad = {transform(state.ctm, 0, 0), transform(state.ctm, 1, 0), transform(state.ctm, 1, 1),
                   transform(state.ctm, 0, 1)};
      mark.has_quad = true;
    }
    image(xobject);
  } else if (kind == "/Form") {
    nested_content(xobject, dict_get(xobject, "/Resources"), "Form");
  } else {
    record_unresolved("unresolved invoked XObject subtype");
  }
}

void Walker::apply_ext_gstate(const std::string& op, const std::string& name) {
  QPDFObjectHandle ext = resource_entry("/ExtGState", name);
  if (!ext.isDictionary()) {
    record_unresolved("unresolved invoked ExtGState");
    return;
  }
  auto operand_error = [&] { record_unresolved("invalid or unresolved PDF operator " + op); };
  QPDFObjectHandle stroke_op = ext.getKey("/OP");
  QPDFObjectHandle fill_op = ext.getKey("/op");
  if (!stroke_op.isNull()) {
    if (!stroke_op.isBool()) return operand_error();
    state.stroke_overprint = stroke_op.getBoolValue();
    if (fill_op.isNull()) state.fill_overprint = state.stroke_overprint;
  }
  if (!fill_op.isNull()) {
    if (!fill_op.isBool()) return operand_error();
    state.fill_overprint = fill_op.getBoolValue();
  }

  static const std::set<std::string> kIgnored = {"/Type", "/op", "/OP", "/LW", "/LC", "/LJ",
                                                 "/ML",   "/D",  "/RI", "/FL", "/SM", "/SA"};
  for (const std::string& key : bounded_keys(ext)) {
    if (kIgnored.count(key) != 0) continue;
    QPDFObjectHandle value = ext.getKey(key);
    if (key == "/ca" || key == "/CA") {
      if ((value.isInteger() || value.isReal()) && value.getNumericValue() == 1.0) continue;
    } else if (key == "/BM") {
      if (value.isName() && value.getName() == "/Normal") continue;
    } else if (key == "/SMask") {
      if (value.isName() && value.getName() == "/None") continue;
    } else if (key == "/OPM") {
      if (value.isInteger() && (value.getIntValue() == 0 || value.getIntValue() == 1)) continue;
    } else if (key == "/Font") {
      if (!value.isArray() || value.getArrayNItems() != 2 || !value.getArrayItem(0).isDictionary()) {
        return operand_error();
      }
      state.font = value.getArrayItem(0);
      continue;
    }
    state.neutral_compositing = false;
  }
}

void Walker::inline_image_data(std::vector<QPDFObjectHandle>& operands) {
  QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
  for (std::size_t i = 0; i + 1 < operands.size(); i += 2) dict.replaceKey(operands[i].getName(), operands[i + 1]);
  QPDFObjectHandle mask = dict.hasKey("/IM") ? dict.getKey("/IM") : dict.getKey("/ImageMask");
  if (mask.isBool() && mask.getBoolValue()) {
    inline_is_mask = true;
    inline_color = state.fill;
  } else {
    inline_is_mask = false;
    inline_color = color(dict.hasKey("/CS") ? dict.getKey("/CS") : dict.getKey("/ColorSpace"), 0, {});
  }
}

void Walker::inline_image_end() {
  in_inline_image = false;
  if (inline_color.paints_nothing) return;
  if (inline_is_mask && inline_color.pattern) {
    pattern_paint(inline_color, state.fill_pattern);
    return;
  }
  const bool white = known_white(inline_color);
  if (white || (result.uses_white && !state.fill_overprint)) {
    record_separation("inline image interacting with White requires a separation renderer");
  }
}

}  // namespace dtf::pdf_white
