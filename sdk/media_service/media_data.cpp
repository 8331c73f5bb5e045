#include "sdk/media_service/media_data.h"

#include <charconv>
#include <cstdlib>

#include "sdk/media_service/logger.h"
#include "sdk/media_service/media_tags.h"

namespace msc {

void splitString(const std::string& text, char delimiter, std::vector<std::string>& out) {
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(delimiter, start);
    if (end == std::string::npos) {
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

MediaData::MediaData() { m_pmis[0]; }

MediaData::BankLayout MediaData::InitializeBankNo(const XmlData& list) {
  BankLayout layout;
  layout.pmis[0];
  const boost::property_tree::ptree& tree = *list.GetPTree();
  const auto root = tree.find(ROOT_TAG);
  if (root == tree.not_found()) return layout;
  size_t banks_present = 0;
  for (const auto& [name, child] : root->second) {
    if (name == MEDIA_OUTPUT_CPS) ++banks_present;
  }
  if (const std::string* count = list.GetData(ROOT_TAG + ".count")) {
    const char* begin = count->data();
    const char* end = begin + count->size();
    if (begin != end && *begin == '+') ++begin;
    long long wanted = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, wanted);
    if (ec == std::errc() && ptr == end && wanted > 0) {
      layout.banks.reserve(std::min<size_t>(static_cast<size_t>(wanted), banks_present));
    }
  }
  for (const auto& [name, child] : root->second) {
    if (name != MEDIA_OUTPUT_CPS) continue;
    const auto bank_no = child.get_child_optional(BANK_NO_TAG);
    if (!bank_no) continue;
    const int bank = std::atoi(bank_no->data().c_str());
    layout.banks.push_back(bank);
    const auto all_pmi = child.get_child_optional(ALL_PMI_TAG);
    if (!all_pmi) continue;
    std::vector<std::string> pieces;
    splitString(all_pmi->data(), ',', pieces);
    for (const std::string& piece : pieces) layout.pmis[bank].push_back(std::atoi(piece.c_str()));
  }
  return layout;
}

void MediaData::SetList(std::unique_ptr<XmlData> list) {
  if (!list) return;
  BankLayout layout = InitializeBankNo(*list);
  m_list = std::move(list);
  m_banks = std::move(layout.banks);
  m_pmis = std::move(layout.pmis);
}

const std::vector<int>& MediaData::GetPMI(int bank) const {
  const auto it = m_pmis.find(bank);
  if (it != m_pmis.end()) return it->second;
  MSC_LOG("GetPMI", "error: bank not found. bank: %d", bank);
  return m_pmis.at(0);
}

std::string MediaData::GetDetailURL(int bank, int type) {
  return "bank_" + std::to_string(bank) + "-type_" + std::to_string(type);
}

const XmlData* MediaData::GetDetail(int bank, int type) const {
  const auto it = m_details.find(GetDetailURL(bank, type));
  return it != m_details.end() ? it->second.get() : nullptr;
}

void MediaData::SetDetail(std::unique_ptr<XmlData> detail, int bank, int type) {
  m_details[GetDetailURL(bank, type)] = std::move(detail);
}

void MediaData::SetDirty() {
  if (m_list) m_list->setDirty();
  for (auto& [key, detail] : m_details) {
    if (detail) detail->setDirty();
  }
}

const std::string* MediaData::GetMediaTag(int id) {
  const auto& tags = OutputTags();
  const auto it = tags.find(id);
  return it != tags.end() ? &it->second : nullptr;
}

int MediaData::InfoID2MdxDataID(int data_id) {
  if (data_id < 200) return -10;
  return data_id < 2000 ? 1 : 2;
}

const int* MediaData::GetIccProfileID(int profile_type) {
  switch (profile_type) {
    case 0:
      return &MSC_MPSDataID_ICCProfileName;
    case 1:
      return &MSC_MPSDataID_ICCProfileNameRGB;
    case 10:
      return &MSC_MPSDataID_CalibData4CMYK;
    case 11:
      return &MSC_MPSDataID_CalibData4RGB;
    case 20:
      return &MSC_MPSDataID_DLP4CMYK2CMYK;
    case 21:
      return &MSC_MPSDataID_DLP4RGB2CMYK;
    case 22:
      return &MSC_MPSDataID_DLP4CMYK2RGB;
    case 23:
      return &MSC_MPSDataID_DLP4RGB2RGB;
    default:
      return nullptr;
  }
}

}  // namespace msc
