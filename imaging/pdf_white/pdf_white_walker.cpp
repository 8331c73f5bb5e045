// The page walk: geometry, initial colours, the content walk, the final
// state check, annotations and the verdict.

#include "imaging/pdf_white/pdf_white_walker_internal.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace dtf::pdf_white {

namespace {

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// A page attribute that may be inherited through the page tree.
QPDFObjectHandle inherited(QPDFObjectHandle page, const std::string& key) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle node = page;
  while (node.isDictionary()) {
    QPDFObjectHandle value = node.getKey(key);
    if (!value.isNull()) return value;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) break;
    node = node.getKey("/Parent");
  }
  return QPDFObjectHandle::newNull();
}

bool finite_number(QPDFObjectHandle value, double& out) {
  if (!value.isInteger() && !value.isReal()) return false;
  out = value.getNumericValue();
  return std::isfinite(out);
}

std::vector<double> box_values(QPDFObjectHandle box) {
  if (!box.isArray() || box.getArrayNItems() != 4) return {};
  const std::vector<QPDFObjectHandle> items = box.getArrayAsVector();
  if (!numbers(items, 4)) return {};
  std::vector<double> values;
  for (QPDFObjectHandle item : items) values.push_back(item.getNumericValue());
  return values;
}

}  // namespace

Walker::Walker(Document& doc, PdfWhiteReadMode read_mode) : document(doc), mode(read_mode) {}

void Walker::set_reason(const std::string& text) {
  // Findings may quote names from the file; the reason stays one line and
  // never shows the source path, whatever the file put in those names.
  if (result.reason.empty()) {
    result.reason = diagnostic_text(text.empty() ? "unresolved PDF structure" : text, document.source(),
                                    std::numeric_limits<std::size_t>::max());
  }
}

void Walker::record_unresolved(const std::string& text) {
  complete = false;
  separable = false;
  set_reason(text);
}

void Walker::record_separation(const std::string& text) {
  separable = false;
  set_reason(text);
}

Walker::State Walker::initial_state() {
  State fresh;
  fresh.fill = color(QPDFObjectHandle::newName("/DeviceGray"), 0, {});
  fresh.stroke = fresh.fill;
  return fresh;
}

PdfWhiteStructure Walker::run(std::uint32_t page_index) {
  if (page_index >= document.pages.size()) fail("PDF White: page index is outside the document");
  page_index_ = page_index;
  QPDFObjectHandle page = document.pages[page_index].getObjectHandle();

  QPDFObjectHandle page_resources = inherited(page, "/Resources");
  QPDFObjectHandle media_box = inherited(page, "/MediaBox");
  QPDFObjectHandle crop_box = inherited(page, "/CropBox");
  QPDFObjectHandle rotate = inherited(page, "/Rotate");
  QPDFObjectHandle user_unit = dict_get(page, "/UserUnit");
  const bool has_group = page.isDictionary() && page.hasKey("/Group");
  QPDFObjectHandle contents = dict_get(page, "/Contents");
  QPDFObjectHandle annots = dict_get(page, "/Annots");

  if (!page_resources.isDictionary() && !page_resources.isNull()) {
    fail("PDF White: page resources are not a dictionary");
  }
  resources = page_resources;

  const std::vector<double> media = box_values(media_box);
  if (media.empty()) fail("PDF White: invalid MediaBox");
  double x0 = media[0], y0 = media[1], x1 = media[2], y1 = media[3];
  if (!crop_box.isNull()) {
    const std::vector<double> crop = box_values(crop_box);
    if (crop.empty()) fail("PDF White: invalid CropBox");
    x0 = std::max(x0, crop[0]);
    y0 = std::max(y0, crop[1]);
    x1 = std::min(x1, crop[2]);
    y1 = std::min(y1, crop[3]);
  }
  result.visible_box = {x0, y0, x1, y1};

  if (!rotate.isNull()) {
    if (!rotate.isInteger() || rotate.getIntValue() % 90 != 0) fail("PDF White: invalid page rotation");
    long long degrees = rotate.getIntValue() % 360;
    if (degrees < 0) degrees += 360;
    result.rotation = static_cast<std::int32_t>(degrees);
  }
  if (!user_unit.isNull()) {
    double unit = 0.0;
    if (!finite_number(user_unit, unit) || !(unit > 0.0)) fail("PDF White: invalid UserUnit");
    result.user_unit = unit;
  }
  double width = (x1 - x0) * result.user_unit;
  double height = (y1 - y0) * result.user_unit;
  if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0.0) || !(height > 0.0)) {
    fail("PDF White: page has no finite visible rectangle");
  }
  if (result.rotation == 90 || result.rotation == 270) std::swap(width, height);
  result.display_width = width;
  result.display_height = height;

  state.fill = color(QPDFObjectHandle::newName("/DeviceGray"), 0, {});
  state.stroke = state.fill;
  if (has_group) state.neutral_compositing = false;

  const ContentCallback page_operation = [this](const std::string& op, std::vector<QPDFObjectHandle>& operands,
                                                ContentRange range) {
    current_range = range;
    operation(op, operands);
  };
  document.content(contents, page_operation, "page Contents",
                   mode == PdfWhiteReadMode::Inspect ? nullptr : &content);

  if (!state_stack.empty() || !marked_stack.empty() || in_inline_image || compat_depth > 0 || in_text) {
    record_unresolved("incomplete final graphics, marked-content, text or inline-image state");
  }
  walk_annotations(annots);
  document.check();
  if (complete && separable && result.uses_white && mode != PdfWhiteReadMode::Inspect && nesting_depth == 0) {
    project();
  }
  final_verdict();
  return std::move(result);
}

void Walker::walk_annotations(QPDFObjectHandle annots) {
  if (annots.isNull()) return;
  if (!annots.isArray()) {
    record_unresolved("invalid page annotations");
    return;
  }
  // Generated appearances of these subtypes are drawn by the viewer from
  // the annotation's own properties.
  static const std::set<std::string> kGeneratedAppearance = {
      "/Link",     "/Text",   "/Highlight", "/Underline", "/StrikeOut", "/Squiggly", "/Line",
      "/Square",   "/Circle", "/Polygon",   "/PolyLine",  "/Ink",       "/Popup"};
  for (QPDFObjectHandle annotation : bounded_items(annots)) {
    if (!annotation.isDictionary()) {
      record_unresolved("invalid annotation object");
      continue;
    }
    QPDFObjectHandle flags = annotation.getKey("/F");
    if (!flags.isNull() && !flags.isInteger()) {
      record_unresolved("invalid annotation visibility flags");
      continue;
    }
    constexpr long long kHidden = 2;
    constexpr long long kNoView = 32;
    if (flags.isInteger() && (flags.getIntValue() & (kHidden | kNoView)) != 0) continue;

    QPDFObjectHandle appearance = QPDFObjectHandle::newNull();
    QPDFObjectHandle ap = annotation.getKey("/AP");
    if (ap.isDictionary()) {
      QPDFObjectHandle normal = ap.getKey("/N");
      if (normal.isDictionary()) {
        QPDFObjectHandle appearance_state = annotation.getKey("/AS");
        if (!appearance_state.isName()) {
          record_unresolved("annotation appearance state is unresolved");
          continue;
        }
        appearance = normal.getKey(appearance_state.getName());
      } else {
        appearance = normal;
      }
    }
    if (appearance.isStream()) {
      const State saved = state;
      state = initial_state();
      nested_content(appearance, dict_get(appearance, "/Resources"), "annotation appearance");
      state = saved;
      continue;
    }
    QPDFObjectHandle subtype = annotation.getKey("/Subtype");
    if (subtype.isName() && kGeneratedAppearance.count(subtype.getName()) != 0) {
      if (result.uses_white) {
        record_separation("generated annotation appearance interacting with White requires separation compositing");
      }
    } else {
      record_unresolved("annotation without a resolved normal appearance may contribute White");
    }
  }
}

void Walker::final_verdict() {
  const bool extracting =
      mode == PdfWhiteReadMode::ExtractWhitePlan || mode == PdfWhiteReadMode::ExtractWhitePlanAndProcessPage;
  if (!complete) {
    result.status = 2;
    result.separable = false;
    result.plan_ready = false;
    result.paints.clear();
  } else if (result.uses_white) {
    result.status = 1;
    result.separable = separable;
    if (separable) {
      result.plan_ready = extracting;
    } else {
      result.plan_ready = false;
      result.paints.clear();
    }
  } else {
    result.status = 0;
    result.separable = true;
    result.plan_ready = extracting;
  }
  if (result.reason.empty()) {
    result.reason = result.uses_white ? "standard PDF structure has a supported finite White plan"
                                      : "complete standard PDF walk found no dedicated White paint";
  }
}

}  // namespace dtf::pdf_white
