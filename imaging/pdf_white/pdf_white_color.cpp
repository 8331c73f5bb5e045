// Colour-space resolution: which spaces paint the dedicated White, which
// paint only process colours, and which the walker cannot judge.

#include <stdexcept>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

constexpr unsigned kMaxColorDepth = 128;

Color unresolved(const std::string& message) {
  Color c;
  c.message = message;
  return c;
}

Color process(std::uint32_t components) {
  Color c;
  c.kind = Color::kProcess;
  c.components = components;
  return c;
}

std::string ascii_lower(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

QPDFObjectHandle item(QPDFObjectHandle array, int index) {
  return index < array.getArrayNItems() ? array.getArrayItem(index) : QPDFObjectHandle::newNull();
}

}  // namespace

bool explicit_white(const std::string& name) {
  std::string letters;
  for (char ch : ascii_lower(name)) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) letters.push_back(ch);
  }
  return letters == "white" || letters == "whiteink" || letters == "spotwhite";
}

bool photoshop_alias(const std::string& name) { return ascii_lower(name) == "/spot_1"; }

Color Walker::color(QPDFObjectHandle space, unsigned depth, std::set<std::string> visited) {
  if (depth > kMaxColorDepth) return unresolved("color-space resolution depth exceeded");
  QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle::newNull();
  if (!spaces.isDictionary()) spaces = QPDFObjectHandle::newNull();

  auto alias = [&](const std::string& key) {
    if (!visited.insert(key).second) return unresolved("circular color-space alias " + key);
    QPDFObjectHandle entry = dict_get(spaces, key);
    if (entry.isNull()) return unresolved("unresolved used color-space alias " + key);
    return color(entry, depth + 1, visited);
  };

  if (space.isName()) {
    std::string name = space.getName();
    if (name == "/G") name = "/DeviceGray";
    if (name == "/RGB") name = "/DeviceRGB";
    if (name == "/CMYK") name = "/DeviceCMYK";
    if (name == "/Pattern") {
      Color c = process(0);
      c.pattern = true;
      return c;
    }
    const char* default_key = nullptr;
    std::uint32_t components = 0;
    if (name == "/DeviceGray") default_key = "/DefaultGray", components = 1;
    if (name == "/DeviceRGB") default_key = "/DefaultRGB", components = 3;
    if (name == "/DeviceCMYK") default_key = "/DefaultCMYK", components = 4;
    if (default_key != nullptr) {
      if (dict_get(spaces, default_key).isNull()) return process(components);
      return alias(default_key);
    }
    return alias(name);
  }

  const int count = space.isArray() ? space.getArrayNItems() : 0;
  if (count < 2 || !space.getArrayItem(0).isName()) return unresolved("invalid used color-space object");
  const std::string family = space.getArrayItem(0).getName();

  if (family == "/I" || family == "/Indexed") {
    if (count != 4) return unresolved("invalid Indexed color space");
    Color base = color(item(space, 1), depth + 1, visited);
    QPDFObjectHandle hival = item(space, 2);
    if (!hival.isInteger() || hival.getIntValue() < 0 || hival.getIntValue() > 255) {
      return unresolved("invalid Indexed lookup range");
    }
    base.components = 1;
    base.indexed = true;
    base.index_max = static_cast<std::uint32_t>(hival.getIntValue());
    base.lookup = item(space, 3);
    return base;
  }

  if (family == "/Separation") {
    QPDFObjectHandle colorant = item(space, 1);
    if (count != 4 || !colorant.isName()) return unresolved("invalid Separation colorant");
    const std::string name = colorant.getName();
    if (name == "/All") {
      return unresolved("Separation All paints every device colorant; dedicated White semantics are unresolved");
    }
    Color c = process(1);
    c.family = Color::kSeparation;
    c.white_index = 0;
    c.paints_nothing = name == "/None";
    if (explicit_white(name)) {
      c.kind = Color::kWhite;
    } else if (photoshop_alias(name)) {
      bool multiple = false;
      c.kind = alias_is_selected(multiple) ? Color::kWhite : Color::kProcess;
      if (multiple) c.message = "multiple Spot_1 aliases do not identify a unique dedicated White layer";
    }
    return c;
  }

  if (family == "/DeviceN") {
    QPDFObjectHandle colorants = item(space, 1);
    const int n = colorants.isArray() ? colorants.getArrayNItems() : 0;
    if (count < 4 || n < 1 || n > 32) return unresolved("invalid DeviceN colorants");
    static const char* const kProcessNames[4] = {"/Cyan", "/Magenta", "/Yellow", "/Black"};
    Color c = process(static_cast<std::uint32_t>(n));
    c.family = Color::kDeviceN;
    c.paints_nothing = true;
    int none_count = 0, white_count = 0;
    bool repeated_process = false, other_colorant = false;
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle colorant = colorants.getArrayItem(i);
      if (!colorant.isName()) return unresolved("invalid DeviceN colorant name");
      const std::string name = colorant.getName();
      if (name == "/All") c.message = "DeviceN All is not a permitted colorant";
      if (name == "/None") {
        ++none_count;
      } else {
        c.paints_nothing = false;
      }
      bool known = false;
      if (explicit_white(name)) {
        c.kind = Color::kWhite;
        c.white_index = static_cast<std::uint32_t>(i);
        ++white_count;
        known = true;
      }
      for (int p = 0; p < 4; ++p) {
        if (name != kProcessNames[p]) continue;
        if (c.process_index[p] >= 0) repeated_process = true;
        c.process_index[p] = i;
        known = true;
      }
      if (!known) other_colorant = true;
    }
    c.complex_white = repeated_process || white_count >= 2 || (none_count > 0 && none_count != n) ||
                      (white_count == 1 && other_colorant);
    return c;
  }

  if (family == "/Pattern") {
    if (count != 2) return unresolved("invalid uncolored Pattern color space");
    Color base = color(item(space, 1), depth + 1, visited);
    base.pattern = true;
    return base;
  }

  if (family == "/CalGray" || family == "/CalRGB" || family == "/Lab") {
    if (count != 2 || !item(space, 1).isDictionary()) return unresolved("invalid calibrated color space");
    return process(family == "/CalGray" ? 1 : 3);
  }

  if (family == "/ICCBased") {
    QPDFObjectHandle profile = item(space, 1);
    if (!profile.isStream()) return unresolved("invalid ICC color-space profile");
    QPDFObjectHandle n = dict_get(profile, "/N");
    if (!n.isInteger() || (n.getIntValue() != 1 && n.getIntValue() != 3 && n.getIntValue() != 4)) {
      return unresolved("invalid ICC color component count");
    }
    return process(static_cast<std::uint32_t>(n.getIntValue()));
  }

  return unresolved("unresolved used color-space family " + family);
}

bool Walker::alias_is_selected(bool& multiple) {
  multiple = false;
  if (alias_cache_valid && alias_cache_resources.isSameObjectAs(resources)) {
    multiple = alias_cache_multiple;
    return alias_cache_selected;
  }
  QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace") : QPDFObjectHandle::newNull();
  bool white_noted = false;
  std::uint64_t spot_count = 0;
  if (spaces.isDictionary()) {
    std::set<std::string> visited;
    // Iterative visit with an explicit stack keeps a hostile chain of names
    // from deepening the C++ stack.
    struct Pending {
      QPDFObjectHandle object;
      unsigned depth;
    };
    for (const std::string& key : bounded_keys(spaces)) {
      visited.clear();
      std::vector<Pending> pending{{spaces.getKey(key), 0}};
      while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        if (next.depth > kMaxColorDepth) throw std::runtime_error("PDF White: alias selection depth exceeded");
        QPDFObjectHandle object = next.object;
        if (object.isName()) {
          const std::string name = object.getName();
          if (!visited.insert(name).second) continue;
          QPDFObjectHandle entry = spaces.getKey(name);
          if (!entry.isNull()) pending.push_back({entry, next.depth + 1});
          continue;
        }
        if (!object.isArray() || object.getArrayNItems() < 2 || !object.getArrayItem(0).isName()) continue;
        const std::string family = object.getArrayItem(0).getName();
        QPDFObjectHandle second = object.getArrayItem(1);
        if (family == "/Indexed") {
          pending.push_back({second, next.depth + 1});
        } else if (family == "/Separation" && second.isName()) {
          if (explicit_white(second.getName())) white_noted = true;
          if (ascii_lower(second.getName()) == "/spot_1") ++spot_count;
        } else if (family == "/DeviceN" && second.isArray()) {
          const int n = second.getArrayNItems();
          for (int i = 0; i < n && !white_noted; ++i) {
            QPDFObjectHandle colorant = second.getArrayItem(i);
            if (colorant.isName() && explicit_white(colorant.getName())) white_noted = true;
          }
        }
      }
    }
  }
  bool selected = false;
  if (!white_noted) {
    multiple = spot_count >= 2;
    selected = spot_count <= 1;
  }
  alias_cache_resources = resources;
  alias_cache_valid = true;
  alias_cache_selected = selected;
  alias_cache_multiple = multiple;
  return selected;
}

}  // namespace dtf::pdf_white
