#include "sdk/media_service/xml_data.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include "sdk/common/os_file.h"

namespace msc {

PtreeData::PtreeData() : m_timestamp(Clock::now()) {}

const std::string* PtreeData::Cached(const std::string& key) const {
  const auto it = m_cache.find(key);
  return it != m_cache.end() ? &it->second : nullptr;
}

const std::string* PtreeData::SetCache(const std::string& key, const std::string& value) const {
  std::string& slot = m_cache[key];
  slot = value;
  return &slot;
}

const std::string* PtreeData::GetData(const std::string& path) const {
  if (const std::string* cached = Cached(path)) return cached;
  if (m_tree.empty()) return nullptr;
  const std::optional<std::string> value = searchFromPtree(path);
  if (!value) return nullptr;
  return SetCache(path, *value);
}

bool PtreeData::isClean() const { return !m_dirty && Clock::now() - m_timestamp < kFreshFor; }

void PtreeData::setDirty() {
  m_timestamp -= kDirtyStep;
  m_dirty = true;
}

XmlData::XmlData(std::istream& in, size_t size, const std::string& format) { Init(in, size, format); }

XmlData::XmlData(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || status.type() == std::filesystem::file_type::not_found) {
    throw std::filesystem::filesystem_error("", path, std::error_code(ENOENT, std::generic_category()));
  }
  COSFile file(path.c_str(), OS_FILE_MODE_RB);
  if (file.Open() == 0) {
    throw std::filesystem::filesystem_error("", path, std::error_code(EIO, std::generic_category()));
  }
  std::string bytes;
  char buffer[65536];
  for (size_t n; (n = file.Read(buffer, sizeof(buffer))) > 0;) bytes.append(buffer, n);
  std::istringstream in(bytes);
  Init(in, bytes.size(), std::filesystem::path(path).extension().string());
}

void XmlData::Init(std::istream& in, size_t size, const std::string& format) {
  namespace pt = boost::property_tree;
  m_raw.clear();
  m_raw.reserve(size);
  char bom[3];
  in.read(bom, 3);
  const auto got = static_cast<size_t>(in.gcount());
  if (!(got == 3 && static_cast<unsigned char>(bom[0]) == 0xEF && static_cast<unsigned char>(bom[1]) == 0xBB &&
        static_cast<unsigned char>(bom[2]) == 0xBF)) {
    m_raw.append(bom, got);
  }
  char buffer[65536];
  while (in.read(buffer, sizeof(buffer)) || in.gcount() > 0) m_raw.append(buffer, static_cast<size_t>(in.gcount()));

  std::istringstream text(m_raw);
  pt::ptree tree;
  if (format == ".cpb" || format == ".ini") {
    pt::ini_parser::read_ini(text, tree);
  } else if (format == ".json") {
    if (JsonNestingDepth(m_raw) > kMaxNesting) throw std::runtime_error("document nested too deeply");
    pt::json_parser::read_json(text, tree);
  } else {
    if (XmlNestingDepth(m_raw) > kMaxNesting) throw std::runtime_error("document nested too deeply");
    pt::xml_parser::read_xml(text, tree, pt::xml_parser::no_comments | pt::xml_parser::trim_whitespace);
  }
  m_tree.swap(tree);
}

std::optional<std::string> XmlData::searchFromPtree(const std::string& path) const {
  const boost::property_tree::ptree* node = &m_tree;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    const std::string step = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const auto it = node->find(step);
    if (it == node->not_found()) return std::nullopt;
    node = &it->second;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return node->data();
}

const std::string* XmlData::GetData(const std::string& tag, const std::string& lang, int pmi) const {
  if (lang.empty()) return PtreeData::GetData(tag);
  return GetAttributedString(tag, "xml:lang", lang, pmi);
}

const std::string* XmlData::GetData(const std::string& tag, const std::string& attr, const std::string& value,
                                    int pmi) const {
  return GetAttributedString(tag, attr, value, pmi);
}

int XmlNestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  const auto skip_past = [&](const char* end) {
    const size_t at = text.find(end, i);
    i = at == std::string::npos ? text.size() : at + std::strlen(end);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      skip_past("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skip_past("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      skip_past("?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      skip_past(">");
    } else if (text.compare(i, 2, "</") == 0) {
      // Stray closing tags never buy room for deeper nesting later.
      if (depth > 0) --depth;
      skip_past(">");
    } else {
      // An opening tag: attribute values may hold ">" and "/>".
      ++i;
      char quote = 0;
      bool self_closing = false;
      for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          self_closing = i > 0 && text[i - 1] == '/';
          ++i;
          break;
        }
      }
      if (!self_closing) {
        ++depth;
        if (depth > deepest) deepest = depth;
      }
    }
  }
  return deepest;
}

int JsonNestingDepth(const std::string& text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace msc
