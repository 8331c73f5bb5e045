#pragma once

// The documents of one printer: the media list, the settings documents by
// bank and type, and, derived from the media list, the bank numbers and the
// print-mode ids of each bank. Not locked: its owner serialises every call
// and copies any returned text out before it lets go of its lock.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/media_service/xml_data.h"

namespace msc {

class MediaData {
 public:
  MediaData();
  virtual ~MediaData() = default;

  const XmlData* GetList() const { return m_list.get(); }
  // Derives the banks and print modes of the new list first and installs
  // list, banks and print modes together; nothing changes if deriving fails.
  void SetList(std::unique_ptr<XmlData> list);
  const std::vector<int>& GetBankNo() const { return m_banks; }
  // The print-mode ids of the bank; those of bank 0 when it has none.
  const std::vector<int>& GetPMI(int bank) const;

  static std::string GetDetailURL(int bank, int type);
  const XmlData* GetDetail(int bank, int type) const;
  bool HasDetails() const { return !m_details.empty(); }
  void SetDetail(std::unique_ptr<XmlData> detail, int bank, int type);
  // Makes the list and every settings document stale.
  void SetDirty();

  static const std::string* GetMediaTag(int id);
  static int InfoID2MdxDataID(int data_id);
  static const int* GetIccProfileID(int profile_type);

  struct BankLayout {
    std::vector<int> banks;
    std::map<int, std::vector<int>> pmis;
  };
  // Banks and print modes of a media list. "data.count" only sizes the
  // reservation, and never beyond the banks the list really holds.
  static BankLayout InitializeBankNo(const XmlData& list);

 private:
  std::shared_ptr<XmlData> m_list;
  std::map<std::string, std::shared_ptr<XmlData>> m_details;
  std::vector<int> m_banks;
  std::map<int, std::vector<int>> m_pmis;
};

// Appends the pieces of the text between the delimiters; a delimiter at the
// end adds no empty piece.
void splitString(const std::string& text, char delimiter, std::vector<std::string>& out);

}  // namespace msc
