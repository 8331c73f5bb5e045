#include "sdk/media_service/media_tags.h"

#include <algorithm>
#include <cctype>

#include "sdk/media_service/logger.h"
#include "sdk/media_service/xml_data.h"

namespace msc {

const std::string XmlAttr_Lang = "xml:lang";
const std::string XmlAttr_Attr = "<xmlattr>";
const std::string MEDIA_OUTPUT_CPS = "cps";
const std::string ROOT_TAG = "data";
const std::string MODEINFO_TAG = "ModeInfo";
const std::string PMI_TAG = "PMI";
const std::string BANK_NO_TAG = "bankNo";
const std::string ALL_PMI_TAG = "allPmi";

namespace {

std::map<int, std::string> build_tags() {
  const std::string root = ROOT_TAG;
  const std::string data = ROOT_TAG + ".";
  const std::string mode = ROOT_TAG + "." + MODEINFO_TAG + ".";
  std::map<int, std::string> tags = {
      // Media list.
      {0, root},
      {3, data + "count"},
      {4, data + "Series"},
      {5, data + "Name"},
      {6, data + "InkName"},
      {7, data + "currentBankNo"},
      // Media settings of a bank: header, driver ids, media, friendly names.
      {200, root},
      {201, data + BANK_NO_TAG},
      {202, data + "ID"},
      {204, data + "MediaName"},
      {205, data + "cpsName"},
      {206, data + ALL_PMI_TAG},
      {207, data + "version"},
      {208, data + "TimeStamp"},
      {301, data + "WinDrvMediaID"},
      {302, data + "MacDrvMediaID"},
      {303, data + "PrinterMediaID"},
      {304, data + "DrvAllColorLv"},
      {305, data + "DrvAllMonoLv"},
      {306, data + "DrvAllMnvlLv"},
      {1001, data + "Manufacturer"},
      {1002, data + "SpecialUse.Type"},
      {1028, data + "FriendlyName.FN01"},
      {1029, data + "FriendlyName.FN02"},
      {1030, data + "FriendlyName.FN03"},
      {1031, data + "FriendlyName.FN01." + PMI_TAG},
      {1032, data + "FriendlyName.FN02." + PMI_TAG},
      {1033, data + "FriendlyName.FN03." + PMI_TAG},
  };
  // Print-mode values, resolved inside the ModeInfo of the requested PMI.
  const std::pair<int, const char*> modes[] = {
      {1004, "SurfaceType"},      {1005, "Pass"},
      {1007, "ColorNum"},         {1008, "Color"},
      {1009, "White"},            {1010, "Metal"},
      {1011, "OnePassLayerNum"},  {1013, "InkDensity"},
      {1014, "InkDensityMulti"},  {1015, "Resolution.H"},
      {1016, "Resolution.V"},     {1018, "DefaultMW"},
      {1019, "Intent"},           {1021, "ICCProfileName"},
      {1022, "ModeName"},         {1023, "Recommend"},
      {1024, "PrintBiDirection"}, {1025, "ICCProfileNameRGB"},
      {1026, "InkDensityWhite"},  {1027, "InkDensityMetal"},
      {1034, "InputResolution"},  {1035, "DLP4CMYK2CMYK"},
      {1036, "DLP4RGB2CMYK"},     {1037, "DLP4CMYK2RGB"},
      {1038, "DLP4RGB2RGB"},      {1039, "CalibData4CMYK"},
      {1040, "CalibData4RGB"},    {1041, "InkDensityFPink"},
      {1042, "InkDensityFYellow"}, {1043, "DrvDefaultIntent"},
      {1044, "DrvLevel"},         {1045, "DrvBitPerColor"},
      {1046, "DrvMW"},            {1047, "DrvMWSP"},
      {1048, "DrvHTType"},        {1049, "DrvOutputType"},
      {1050, "AppUse"},           {1051, "InkDensityClear"},
      {1052, "InkOptimizer"},     {1053, "SeparateColor"},
      {1054, "InkDensityColor"},  {1055, "InkDensityBlack"},
      {1056, "InkDensityWhiteOnly"},
  };
  for (const auto& [id, leaf] : modes) tags.emplace(id, mode + leaf);
  tags.emplace(1017, mode + PMI_TAG);
  // Mechanical settings of a bank.
  const std::pair<int, const char*> mecha[] = {
      {2001, "PlatenGap"},          {2002, "PreHeaterTemperature"}, {2003, "PlatenHeaterTemperature"},
      {2004, "AfterHeaterTemperature"}, {2005, "DryTime"},          {2006, "DryFeed"},
      {2007, "Blower"},             {2008, "PaperSuction"},         {2009, "CarriageMovement"},
      {2010, "PrintMultipleLayers"}, {2011, "Tension"},             {2012, "MediaFeedSpeed"},
      {2019, "PressureRollerLoad"}, {2020, "RemoveSkew"},           {2021, "PeriodicCLCycle"},
      {2022, "CLCycleMode"},        {2023, "CLCycleThreshold"},     {2024, "BaseMedia"},
      {2025, "ExpandParam"},
  };
  tags.emplace(2000, root);
  for (const auto& [id, leaf] : mecha) tags.emplace(id, data + leaf);
  return tags;
}

using Tree = boost::property_tree::ptree;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The first node, in document order and depth first, that has a child named
// like the leaf. Depth is bounded by the document's nesting limit.
const Tree* find_holder(const Tree& node, const std::string& leaf) {
  for (const auto& [name, child] : node) {
    if (name == leaf) return &node;
    if (const Tree* found = find_holder(child, leaf)) return found;
  }
  return nullptr;
}

const Tree* choose_candidate(const std::vector<const Tree*>& candidates, const std::string& attr,
                             const std::string& value) {
  const std::string attr_path = XmlAttr_Attr + "." + attr;
  const auto attribute = [&](const Tree* t) { return t->get_optional<std::string>(attr_path); };
  if (attr == XmlAttr_Lang) {
    const std::string wanted = lower(value);
    const bool chinese = wanted.compare(0, 2, "zh") == 0;
    const Tree* provisional = nullptr;
    for (const Tree* candidate : candidates) {
      const auto found = attribute(candidate);
      if (!found) continue;
      const std::string have = lower(*found);
      bool match = false;
      if (chinese) {
        match = have == wanted;
      } else if (wanted.size() < 2) {
        match = have == wanted;
      } else {
        match = have.size() >= 2 && have.compare(0, 2, wanted, 0, 2) == 0;
      }
      if (match) return candidate;
      if (provisional == nullptr && have.compare(0, 2, "en") == 0) provisional = candidate;
    }
    return provisional;
  }
  for (const Tree* candidate : candidates) {
    const auto found = attribute(candidate);
    if (found && *found == value) return candidate;
  }
  return nullptr;
}

}  // namespace

const std::map<int, std::string>& OutputTags() {
  static const std::map<int, std::string> s_outputTags = build_tags();
  return s_outputTags;
}

const std::string* XmlData::GetAttributedString(const std::string& tag, const std::string& attr,
                                                const std::string& value, int pmi) const {
  const std::string key = tag + "." + attr + "." + value + "." + std::to_string(pmi);
  if (const std::string* cached = Cached(key)) return cached;
  const size_t dot = tag.rfind('.');
  if (dot == std::string::npos) return PtreeData::GetData(tag);
  const std::string leaf = tag.substr(dot + 1);
  try {
    const Tree* base = nullptr;
    if (pmi > 0 && tag.find(MODEINFO_TAG) != std::string::npos) {
      const auto root = m_tree.find(ROOT_TAG);
      if (root == m_tree.not_found()) {
        MSC_LOG("GetAttributedString", "error: sequence. tag: %s, pmi: %d", tag.c_str(), pmi);
        return nullptr;
      }
      bool any_mode = false;
      for (const auto& [name, child] : root->second) {
        if (name != MODEINFO_TAG) continue;
        any_mode = true;
        const auto mode_pmi = child.get_optional<int>(PMI_TAG);
        if (mode_pmi && *mode_pmi == pmi) {
          base = &child;
          break;
        }
      }
      if (!any_mode) {
        MSC_LOG("GetAttributedString", "error: ModeInfo not found. tag: %s, pmi: %d", tag.c_str(), pmi);
        return nullptr;
      }
      if (base == nullptr) {
        MSC_LOG("GetAttributedString", "error: pmi not found. tag: %s, pmi: %d", tag.c_str(), pmi);
        return nullptr;
      }
    } else {
      base = m_tree.get_child_optional(Tree::path_type(tag.substr(0, dot), '.')).get_ptr();
      if (base == nullptr) {
        MSC_LOG("GetAttributedString", "error: tag not found. tag: %s, pmi: %d", tag.c_str(), pmi);
        return nullptr;
      }
    }
    const Tree* holder = find_holder(*base, leaf);
    if (holder == nullptr) {
      MSC_LOG("GetAttributedString", "error: sequence. tag: %s, pmi: %d", tag.c_str(), pmi);
      return nullptr;
    }
    std::vector<const Tree*> candidates;
    for (const auto& [name, child] : *holder) {
      if (name == leaf) candidates.push_back(&child);
    }
    const Tree* chosen = candidates.size() >= 2 ? choose_candidate(candidates, attr, value) : nullptr;
    if (chosen == nullptr) chosen = candidates.front();
    return SetCache(key, chosen->data());
  } catch (...) {
    MSC_LOG("GetAttributedString", "error: fatal. tag: %s, pmi: %d", tag.c_str(), pmi);
    return nullptr;
  }
}

}  // namespace msc
