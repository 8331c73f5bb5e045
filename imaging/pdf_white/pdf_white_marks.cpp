// Object marks for the process projection: while page content is walked in
// the projection read modes, every object of the page (path painting,
// XObject, shading, text object, inline image, or a collapsed q ... Q group)
// gets a mark with its byte range, its matrix, its quadrilateral where
// known, whether it may be wrapped in a clip, and the textual edits the
// process page needs.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

constexpr std::size_t kMaxMarks = 100000;
constexpr std::uint64_t kMaxTextScriptBytes = 33554432;
constexpr std::uint64_t kMaxIntersections = 1048576;
// q groups tracked for collapsing; see Walker::untracked_spans.
constexpr std::size_t kMaxTrackedSpans = 128;

bool is_construction(const std::string& op) {
  return op == "m" || op == "l" || op == "c" || op == "v" || op == "y" || op == "h" || op == "re";
}

bool is_painting(const std::string& op) {
  return op == "f" || op == "F" || op == "f*" || op == "S" || op == "s" || op == "B" || op == "B*" || op == "b" ||
         op == "b*" || op == "n";
}

// Operators inside a text object whose state effect outlives ET and can be
// replayed after a clip bracket has discarded it.
bool is_replayable_text_state(const std::string& op) {
  static const std::set<std::string> kReplayable = {"Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts", "g",   "G",  "rg",
                                                    "RG", "k",  "K",  "cs", "CS", "sc", "SC", "scn", "SCN", "gs"};
  return kReplayable.count(op) != 0;
}

// The replacement for a painting operator whose fill or stroke colour
// paints nothing (a /None colorant); empty when nothing changes.
std::string painting_replacement(const std::string& op, bool fill_none, bool stroke_none) {
  if (op == "f" || op == "F" || op == "f*") return fill_none ? "n" : "";
  if (op == "S" || op == "s") return stroke_none ? "n" : "";
  if (fill_none && stroke_none) return "n";
  if (op == "B" || op == "B*") {
    if (fill_none) return "S";
    if (stroke_none) return op == "B" ? "f" : "f*";
  }
  if (op == "b" || op == "b*") {
    if (fill_none) return "s";
    if (stroke_none) return op == "b" ? "f" : "f*";
  }
  return "";
}

}  // namespace

namespace {

// Appends the number as fixed-point with 12 decimals (correctly rounded,
// as printf's %.12f), trailing zeros and a trailing point removed.
void append_pdf_number(std::string& out, double value) {
  // A finite double has at most 309 integer digits.
  char buffer[340];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
  if (error != std::errc()) throw std::runtime_error("PDF White: number cannot be written");
  const char* first = buffer;
  const char* last = end;
  if (std::find(first, last, '.') != last) {
    while (last[-1] == '0') --last;
    if (last[-1] == '.') --last;
  }
  out.append(first, last);
}

}  // namespace

std::string pdf_number(double value) {
  std::string text;
  append_pdf_number(text, value);
  return text;
}

std::string local_quad_path(const Quad& q, const Matrix& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
  const double det = std::fma(a, d, -(c * b));
  if (det == 0.0 || !std::isfinite(det)) {
    throw std::runtime_error("White knockout overlaps an object without an invertible transform");
  }
  std::string path;
  path.reserve(128);
  for (std::size_t i = 0; i < 4; ++i) {
    const double u = q[i].x - e, w = q[i].y - f;
    const double x = std::fma(u, d, -(c * w)) / det;
    const double y = std::fma(w, a, -(b * u)) / det;
    if (!std::isfinite(x) || !std::isfinite(y)) throw std::runtime_error("White knockout coordinates cannot be represented");
    append_pdf_number(path, x);
    path += ' ';
    append_pdf_number(path, y);
    path += i == 0 ? " m " : " l ";
  }
  return path + "h ";
}

void Walker::charge_intersections(std::uint64_t count) {
  if (count > kMaxIntersections - intersection_charges) {
    throw std::runtime_error("White process projection exceeds its 1048576 object intersection limit");
  }
  intersection_charges += count;
}

void Walker::append_mark(ContentRange range, const Matrix& ctm, bool clippable) {
  ProcessMark mark;
  mark.range = range;
  mark.ctm = ctm;
  mark.clippable = clippable;
  marks.push_back(std::move(mark));
}

void Walker::projection_step(const std::string& op, std::vector<QPDFObjectHandle>& operands) {
  const std::uint64_t start = current_range.start;
  const std::uint64_t end = current_range.end;
  const bool construction = is_construction(op);
  const bool painting = is_painting(op);

  if (construction) {
    if (!path_open) {
      path_start = start;
      path_ctm = state.ctm;
      path_interrupted = false;
    }
  } else if (!painting && path_open) {
    path_interrupted = true;
  }

  if (op == "q") {
    if (saved_spans.size() < kMaxTrackedSpans) {
      saved_spans.push_back({current_range, state.ctm, marks.size(), projection_edits, !path_open && !in_text});
    } else {
      ++untracked_spans;
    }
  } else if (op == "Q") {
    if (untracked_spans > 0) {
      --untracked_spans;
    } else if (!saved_spans.empty()) {
      const SavedSpan span = saved_spans.back();
      saved_spans.pop_back();
      // A group in which nothing was edited becomes one clippable object:
      // content made of many small groups keeps a short mark list.
      if (span.collapsible && !path_open && !in_text && marks.size() > span.mark_count &&
          projection_edits == span.edit_count) {
        const bool single = marks.size() - span.mark_count == 1;
        const Quad quad = marks.back().quad;
        const bool has_quad = single && marks.back().has_quad;
        marks.resize(span.mark_count);
        append_mark({span.range.start, end}, span.ctm, true);
        marks.back().quad = quad;
        marks.back().has_quad = has_quad;
      }
    }
  }

  if (painting && op != "n" && path_open) {
    append_mark({path_start, end}, path_ctm, !path_interrupted && !clip_pending);
    const std::string replacement = painting_replacement(op, state.fill.paints_nothing, state.stroke.paints_nothing);
    if (!replacement.empty()) {
      marks.back().operator_offset = start;
      marks.back().operator_replacement = replacement;
      ++projection_edits;
    }
    if (path_is_rectangle && (op == "f" || op == "F" || op == "f*")) {
      marks.back().quad = rect_quad;
      marks.back().has_quad = true;
    }
  }

  if (op == "Do" || op == "sh") append_mark(current_range, state.ctm, !path_open && !in_text);

  if (op == "BT") {
    text_start = start;
    text_ctm = state.ctm;
    text_script.clear();
    text_replayable = !path_open;
  } else if (op == "ET") {
    append_mark({text_start, end}, text_ctm, text_replayable && !text_clip_pending);
    if (!text_script.empty()) marks.back().suffix = " BT " + text_script + " ET ";
  } else if (in_text) {
    text_script_step(op, operands);
  }

  if (op == "BI") {
    inline_start = start;
  } else if (op == "EI") {
    append_mark({inline_start, end}, state.ctm, !path_open && !in_text);
  }

  if (marks.size() > kMaxMarks) throw std::runtime_error("White process projection exceeds the graphics object limit");
}

void Walker::text_script_step(const std::string& op, std::vector<QPDFObjectHandle>& operands) {
  if (op == "Tj" || op == "TJ" || op == "'" || op == "Td" || op == "Tm" || op == "T*") return;
  if (op == "TD") {
    // TD also sets the leading to minus its second operand.
    if (numbers(operands, 2)) text_script += pdf_number(-operands[1].getNumericValue()) + " TL ";
  } else if (op == "\"") {
    if (operands.size() == 3) {
      text_script += operands[0].unparse() + " Tw " + operands[1].unparse() + " Tc ";
    }
  } else if (is_replayable_text_state(op)) {
    for (QPDFObjectHandle operand : operands) text_script += operand.unparse() + " ";
    text_script += op + " ";
  } else {
    text_replayable = false;
  }
  if (text_script.size() > kMaxTextScriptBytes) {
    throw std::runtime_error("White process text state exceeds the page content limit");
  }
}

bool Walker::white_rectangle_mark(const Color& c, bool overprint) {
  if (marks.empty()) throw std::logic_error("PDF White: White paint without its object mark");
  ProcessMark& mark = marks.back();
  if (!mark.clippable) {
    record_separation("named White path changes graphics state inside its paint object");
    return false;
  }
  mark.white = true;
  ++projection_edits;
  mark.white_overprint = overprint;
  mark.quad = rect_quad;
  const auto& process = state.fill_process;
  if (process[0] > 0.0 || process[1] > 0.0 || process[2] > 0.0 || process[3] > 0.0) {
    if (overprint && c.components >= 2) {
      const std::size_t earlier = marks.size() - 1;
      charge_intersections(earlier);
      for (std::size_t i = 0; i < earlier; ++i) {
        const ProcessMark& prior = marks[i];
        if (prior.white && prior.prefix.empty()) continue;
        if (prior.has_quad && disjoint(prior.quad, mark.quad)) continue;
        record_separation("overprinting mixed DeviceN over prior process requires per-ink composition");
        break;
      }
    }
    // The process page repaints the same path in DeviceCMYK.
    std::string prefix;
    for (double component : process) prefix += pdf_number(std::clamp(component, 0.0, 1.0)) + " ";
    mark.prefix = prefix + "k ";
  }
  return true;
}

void Walker::white_image_mark() {
  if (marks.empty()) throw std::logic_error("PDF White: White image without its object mark");
  ProcessMark& mark = marks.back();
  mark.white = true;
  ++projection_edits;
  mark.white_overprint = state.fill_overprint;
  mark.quad = white_image_quad;
}

void Walker::empty_image_mark() {
  if (marks.empty()) throw std::logic_error("PDF White: image without its object mark");
  ProcessMark& mark = marks.back();
  // The invocation disappears from the process page.
  mark.operator_offset = mark.range.start;
  mark.operator_replacement = " ";
  ++projection_edits;
}

}  // namespace dtf::pdf_white
