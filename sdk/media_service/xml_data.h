#pragma once

// One parsed document of the management application (XML, JSON or INI) with
// the bytes as received, a memo of the values already looked up, and the
// moment it was built, from which it tells whether it is still fresh.
// Freshness runs on the monotonic clock: setting the wall clock back (the end
// of daylight saving time, a time correction) neither keeps a document fresh
// nor undoes a notification's invalidation.

#include <chrono>
#include <istream>
#include <map>
#include <optional>
#include <string>

#include <boost/property_tree/ptree.hpp>

namespace msc {

class PtreeData {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::microseconds kFreshFor{5001000};
  static constexpr std::chrono::microseconds kDirtyStep{5000000};

  PtreeData();
  virtual ~PtreeData() = default;

  virtual std::optional<std::string> searchFromPtree(const std::string& path) const = 0;
  // The value at the dot-separated path, memoised; null when missing.
  virtual const std::string* GetData(const std::string& path) const;
  const std::string* SetCache(const std::string& key, const std::string& value) const;
  const std::string* GetRawData() const { return &m_raw; }
  const boost::property_tree::ptree* GetPTree() const { return &m_tree; }
  bool empty() const { return m_tree.empty(); }
  bool isClean() const;
  // Moves the time stamp back by five seconds and marks the document stale:
  // an invalidation always takes effect, also for a document built within
  // the last millisecond.
  void setDirty();

 protected:
  const std::string* Cached(const std::string& key) const;

  std::string m_raw;
  boost::property_tree::ptree m_tree;
  mutable std::map<std::string, std::string> m_cache;
  Clock::time_point m_timestamp;
  bool m_dirty = false;
};

class XmlData : public PtreeData {
 public:
  // Deeper documents are refused before parsing: the readers recurse once
  // per level.
  static constexpr int kMaxNesting = 200;

  // Reads and parses; throws boost::property_tree::ptree_error (or
  // std::runtime_error for a document nested too deeply) when it cannot.
  XmlData(std::istream& in, size_t size, const std::string& format);
  explicit XmlData(const std::string& path);

  virtual void Init(std::istream& in, size_t size, const std::string& format);

  std::optional<std::string> searchFromPtree(const std::string& path) const override;
  using PtreeData::GetData;
  // Empty language: the plain lookup (pmi ignored); else the lookup by
  // "xml:lang" inside the print mode.
  const std::string* GetData(const std::string& tag, const std::string& lang, int pmi) const;
  const std::string* GetData(const std::string& tag, const std::string& attr, const std::string& value,
                             int pmi) const;
  // One of several same-named elements, chosen by attribute and print mode.
  const std::string* GetAttributedString(const std::string& tag, const std::string& attr, const std::string& value,
                                         int pmi) const;
};

// The deepest nesting of elements (XML) or of arrays and objects (JSON) in
// the text, counted without parsing it.
int XmlNestingDepth(const std::string& text);
int JsonNestingDepth(const std::string& text);

}  // namespace msc
