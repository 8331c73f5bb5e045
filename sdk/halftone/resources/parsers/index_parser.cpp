#include "sdk/halftone/resources/parsers/index_parser.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sdk/halftone/resources/engine_services/engine_services.h"

namespace {

constexpr size_t kMaxLineBreaks = 512;
constexpr size_t kRecordBuffer = 1024;
constexpr size_t kMediaBuffer = 20480;
constexpr size_t kDocTypeBuffer = 2048;
constexpr size_t kMaxFields = 63;
constexpr size_t kMaxMedia = 255;
constexpr size_t kMaxDocTypes = 128;
constexpr char kContinuation = '@';

enum Column {
  kCmm,
  kInk,
  kCorrect,
  kCSmb,
  kMSmb,
  kSmb,
  kBSmb,
  kDither,
  kVinfo,
  kInkSet,
  kMicro,
  kHalftone,
  kMedia,
  kHRes,
  kVRes,
  kDocType,
  kSubType,
  kOutBit,
  kCDbg0,
  kCDbg255,
  kMDbg0,
  kMDbg255,
  kColumnCount
};
const char* const kColumnNames[kColumnCount] = {
    "CMM-ID", "INK-ID",   "CorrectExe-ID", "cSMB-ID", "mSMB-ID", "SMB-ID",  "bSMB-ID", "ubec_dither",
    "ubec_vinfo", "ink_set", "Micro",       "Halftone", "media",  "H-RES",   "V-RES",   "DocType",
    "subType",   "OUT_BIT", "cDbG0",        "cDbG255",  "mDbg0",  "mDbg255"};

using Fields = std::vector<std::string>;

enum class Split { ok, too_long, too_many };

// The complete lines of the text: each ended by CR LF.
struct Lines {
  const char* text = nullptr;
  std::vector<std::pair<size_t, size_t>> spans;  // start, length
  bool Exists(size_t i) const { return i < spans.size(); }
  std::string Get(size_t i) const { return std::string(text + spans[i].first, spans[i].second); }
  bool StartsWithMarker(size_t i) const { return Exists(i) && spans[i].second >= 2 && text[spans[i].first] == '/' && text[spans[i].first + 1] == '/'; }
};

// Runs of blanks become one space, leading blanks go, one trailing blank
// goes; the result must leave room for two terminators in its buffer.
Split compress(const std::string& raw, size_t buffer, std::string* out) {
  out->clear();
  for (char c : raw) {
    if (c == ' ' || c == '\t') {
      if (!out->empty() && out->back() != ' ') out->push_back(' ');
    } else {
      out->push_back(c);
    }
  }
  if (!out->empty() && out->back() == ' ') out->pop_back();
  return out->size() > buffer - 2 ? Split::too_long : Split::ok;
}

Split split(const std::string& record, size_t max_fields, bool record_form, Fields* fields) {
  fields->clear();
  if (!record.empty()) {
    size_t start = 0;
    for (;;) {
      const size_t space = record.find(' ', start);
      fields->push_back(record.substr(start, space == std::string::npos ? std::string::npos : space - start));
      if (space == std::string::npos) break;
      start = space + 1;
    }
  }
  // A record that ends in the continuation mark carries it as a field of its
  // own.
  if (record_form && !fields->empty() && !fields->back().empty() && fields->back().back() == kContinuation) {
    fields->back().pop_back();
    fields->push_back(std::string(1, kContinuation));
  }
  return fields->size() > max_fields ? Split::too_many : Split::ok;
}

// One line as a record; false when the line is missing or too long, and
// *too_many when it has more fields than allowed.
bool read_record(const Lines& lines, size_t i, Fields* fields, bool* too_many) {
  *too_many = false;
  if (!lines.Exists(i)) return false;
  std::string record;
  if (compress(lines.Get(i), kRecordBuffer, &record) != Split::ok) return false;
  if (split(record, kMaxFields, true, fields) != Split::ok) {
    *too_many = true;
    return false;
  }
  return true;
}

// Lines joined while each ends in the continuation mark; *next is the line
// after the block.
bool read_block(const Lines& lines, size_t first, size_t buffer, size_t max_fields, Fields* fields, size_t* next,
                bool* too_many) {
  *too_many = false;
  std::string joined;
  size_t i = first;
  for (;;) {
    if (!lines.Exists(i)) return false;
    std::string line = lines.Get(i++);
    size_t end = line.find_last_not_of(" \t");
    if (end != std::string::npos && line[end] == kContinuation) {
      line[end] = ' ';
      joined += line;
      if (joined.size() > buffer) return false;
      continue;
    }
    joined += line;
    break;
  }
  std::string record;
  if (compress(joined, buffer, &record) != Split::ok) return false;
  if (split(record, max_fields, false, fields) != Split::ok) {
    *too_many = true;
    return false;
  }
  *next = i;
  return true;
}

bool digits_only(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int32_t position_of(const Fields& names, size_t first, const std::string& name, RscCompareFunc compare) {
  for (size_t i = first; i < names.size(); ++i) {
    if (compare(names[i].c_str(), name.c_str()) == 0) return static_cast<int32_t>(i - first);
  }
  return -1;
}

struct Parsed {
  int32_t code = 0;  // detail code to record, 0 for none
  std::vector<IndexEntry> entries;
  bool ok = false;
};

Parsed parse(const char* text, size_t end, RscCompareFunc compare, RscCopyStringFunc copy, RscAtoiFunc atoi) {
  Parsed result;
  Lines lines;
  lines.text = text;
  size_t start = 0;
  for (size_t pos = 0; pos < end; ++pos) {
    if (text[pos] == '\n') return result;  // a bare LF
    if (text[pos] != '\r') continue;
    if (pos + 1 >= end || text[pos + 1] != '\n') return result;  // a CR without LF
    lines.spans.emplace_back(start, pos - start);
    if (lines.spans.size() > kMaxLineBreaks) {
      result.code = RSC_INDEX_ERR_LINES;
      return result;
    }
    start = pos + 2;
    ++pos;
  }

  // The opening marker is the first of lines 0 to 511 that starts with "//".
  size_t marker = 0;
  while (marker < kMaxLineBreaks && lines.Exists(marker) && !lines.StartsWithMarker(marker)) ++marker;
  if (!lines.StartsWithMarker(marker)) return result;
  {
    const std::string line = lines.Get(marker);
    size_t digits = 0;
    while (2 + digits < line.size() && line[2 + digits] >= '0' && line[2 + digits] <= '9') ++digits;
    if (digits >= 16) return result;
    if (digits > 0 && atoi(line.substr(2, digits).c_str()) < 0) return result;
  }

  Fields header;
  bool too_many = false;
  if (!read_record(lines, marker + 2, &header, &too_many)) {
    if (too_many) result.code = RSC_INDEX_ERR_FIELDS;
    return result;
  }
  int32_t column[kColumnCount];
  for (int c = 0; c < kColumnCount; ++c) column[c] = position_of(header, 0, kColumnNames[c], compare);

  if (marker >= 508) return result;
  // The closing marker: the next line starting with "//", among fewer than
  // 508 - marker lines.
  size_t closing = marker + 3;
  const size_t last = marker + 3 + (508 - marker - 1);
  while (closing < last && lines.Exists(closing) && !lines.StartsWithMarker(closing)) ++closing;
  if (closing >= last || !lines.StartsWithMarker(closing)) return result;

  Fields halftones;
  if (!read_record(lines, closing + 1, &halftones, &too_many)) {
    if (too_many) result.code = RSC_INDEX_ERR_FIELDS;
    return result;
  }
  Fields media;
  Fields doc_a;
  Fields doc_b;
  size_t next = 0;
  if (!read_block(lines, closing + 2, kMediaBuffer, kMaxMedia, &media, &next, &too_many)) {
    if (too_many) result.code = RSC_INDEX_ERR_MEDIA;
    return result;
  }
  if (!read_block(lines, next, kDocTypeBuffer, kMaxDocTypes, &doc_a, &next, &too_many) ||
      !read_block(lines, next, kDocTypeBuffer, kMaxDocTypes, &doc_b, &next, &too_many)) {
    if (too_many) result.code = RSC_INDEX_ERR_DOC_TYPES;
    return result;
  }

  int32_t first_media = 0;
  if (!media.empty() && digits_only(media[0])) first_media = std::max(atoi(media[0].c_str()), 0);
  const size_t names_from = first_media != 0 ? 1 : 0;

  for (size_t line = marker + 3; line < closing; ++line) {
    Fields row;
    if (!read_record(lines, line, &row, &too_many)) {
      if (too_many) result.code = RSC_INDEX_ERR_FIELDS;
      return result;
    }
    auto field = [&](int c) -> const std::string* {
      return column[c] >= 0 && static_cast<size_t>(column[c]) < row.size() ? &row[static_cast<size_t>(column[c])]
                                                                             : nullptr;
    };
    auto number = [&](int c) -> int32_t {
      const std::string* f = field(c);
      return f != nullptr && digits_only(*f) ? atoi(f->c_str()) : -1;
    };
    IndexEntry e{};
    e.cmmId = number(kCmm);
    e.inkId = number(kInk);
    e.correctExeId = number(kCorrect);
    e.cSmbId = number(kCSmb);
    e.mSmbId = number(kMSmb);
    e.smbId = number(kSmb);
    e.bSmbId = number(kBSmb);
    e.ubecDither = number(kDither);
    e.ubecVinfo = number(kVinfo);
    e.hRes = number(kHRes);
    e.vRes = number(kVRes);
    e.subType = number(kSubType);
    e.outBit = number(kOutBit);
    e.cDbg0 = number(kCDbg0);
    e.cDbg255 = number(kCDbg255);
    e.mDbg0 = number(kMDbg0);
    e.mDbg255 = number(kMDbg255);
    const std::string* halftone = field(kHalftone);
    e.halftoneIndex = halftone != nullptr ? position_of(halftones, 0, *halftone, compare) : -1;
    const std::string* medium = field(kMedia);
    const int32_t media_position = medium != nullptr ? position_of(media, names_from, *medium, compare) : -1;
    e.mediaIndex = media_position >= 0 ? first_media + media_position : -1;
    const std::string* doc = field(kDocType);
    e.docTypeIndexA = doc != nullptr ? position_of(doc_a, 0, *doc, compare) : -1;
    e.docTypeIndexB = doc != nullptr ? position_of(doc_b, 0, *doc, compare) : -1;
    for (auto [c, target] : {std::pair{kInkSet, e.inkSet}, std::pair{kMicro, e.micro}}) {
      const std::string* f = field(c);
      if (f != nullptr && f->size() <= 31) copy(target, f->c_str());
    }
    if (e.inkId != -1 && e.correctExeId != -1) {
      result.code = RSC_INDEX_ERR_INK_AND_CORRECT;
      return result;
    }
    result.entries.push_back(e);
  }
  result.ok = true;
  return result;
}

}  // namespace

IndexResParser* Rsc_CreateIndexResParser(const char* text, uint32_t size, MemMgr* memory, RscCompareFunc compare,
                                         RscCopyStringFunc copy, RscAtoiFunc atoi, RscStrlenFunc /*length*/) {
  if (text == nullptr || memory == nullptr || compare == nullptr || copy == nullptr || atoi == nullptr) return nullptr;
  const size_t end = strnlen(text, size);
  Parsed parsed;
  try {
    parsed = parse(text, end, compare, copy, atoi);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (parsed.code != 0) QRT_CPR_SetErrorInfo(parsed.code);
  if (!parsed.ok) return nullptr;
  auto* parser = static_cast<IndexResParser*>(Mgr_AllocMem(memory, sizeof(IndexResParser)));
  if (parser == nullptr) return nullptr;
  const size_t bytes = parsed.entries.size() * sizeof(IndexEntry);
  parser->entries = static_cast<IndexEntry*>(Mgr_AllocMem(memory, static_cast<uint32_t>(bytes)));
  if (parser->entries == nullptr) {
    Mgr_FreeMem(memory, parser);
    return nullptr;
  }
  if (bytes > 0) std::memcpy(parser->entries, parsed.entries.data(), bytes);
  parser->count = static_cast<int32_t>(parsed.entries.size());
  return parser;
}

int32_t Rsc_SearchPrintMode(const IndexResParser* parser, int32_t colour, int32_t media, int32_t doc_type,
                            int32_t sub_type, int32_t halftone, int32_t h_res, int32_t v_res, int32_t out_bit,
                            int32_t k, IndexSearchResult* result) {
  if (parser == nullptr || k <= 0 || parser->count <= 0) return 0;
  int32_t found = 0;
  for (int32_t i = 0; i < parser->count; ++i) {
    const IndexEntry& e = parser->entries[i];
    const int32_t doc = colour != 0 ? e.docTypeIndexA : e.docTypeIndexB;
    if (e.mediaIndex != media || e.subType != sub_type || e.halftoneIndex != halftone || e.hRes != h_res ||
        e.vRes != v_res || e.outBit != out_bit || doc != doc_type) {
      continue;
    }
    ++found;
    if (result != nullptr && found == k) {
      result->entry = &e;
      result->colour = colour;
      return k;
    }
  }
  return found;
}

int32_t Rsc_GetIndexData(const IndexSearchResult* result, RscAtoiFunc atoi, int32_t item) {
  if (result == nullptr || result->entry == nullptr) return -1;
  const IndexEntry& e = *result->entry;
  const bool colour = result->colour != 0;
  switch (item) {
    case 1:
      return e.cmmId;
    case 2:
      return e.inkId;
    case 3:
      return e.correctExeId;
    case 4:
      return e.smbId > 0 ? e.smbId : (colour ? e.cSmbId : e.mSmbId);
    case 5:
      return e.bSmbId > 0 ? e.bSmbId : -1;
    case 6:
      return e.ubecDither;
    case 7:
      return e.ubecVinfo;
    case 10:
      return atoi != nullptr ? atoi(e.inkSet) : -1;
    case 11:
      return colour ? e.cDbg0 : e.mDbg0;
    case 12:
      return colour ? e.cDbg255 : e.mDbg255;
    default:
      return -1;
  }
}

void Rsc_GetIndexString(const IndexSearchResult* result, int32_t item, char output[32], RscCopyStringFunc copy) {
  if (output == nullptr) return;
  output[0] = '\0';
  if (result == nullptr || result->entry == nullptr || copy == nullptr) return;
  if (item == 8) copy(output, result->entry->inkSet);
  if (item == 9) copy(output, result->entry->micro);
}

int32_t Rsc_DeleteIndexResParser(IndexResParser* parser, MemMgr* memory) {
  if (parser == nullptr) return RSC_INDEX_ERR_DELETE;
  if (const int32_t result = Mgr_FreeMem(memory, parser->entries); result != 0) return result;
  return Mgr_FreeMem(memory, parser);
}
