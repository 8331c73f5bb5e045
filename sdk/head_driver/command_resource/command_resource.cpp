#include "sdk/head_driver/command_resource/command_resource.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sdk/common/os_file.h"

namespace {

constexpr char kMagic[] = "COMRES_";
constexpr size_t kMagicSize = 7;
constexpr size_t kVersionSize = 3;

// The version text: a '-' makes the value negative, digits build it, any
// other character ends the scan.
int32_t scan_version(const char (&text)[kVersionSize]) {
  bool negative = false;
  int32_t value = 0;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else {
      break;
    }
  }
  return negative ? -value : value;
}

bool accepted_version(int32_t version) { return version == 100 || version == 101 || version == 110; }

}  // namespace

int32_t SizeOfDataType(int32_t data_type) {
  switch (data_type) {
    case 0:
    case 1:
    case 6:
      return 1;
    case 2:
    case 3:
      return 2;
    case 4:
    case 5:
      return 4;
    case 7:
    case 8:
    case 9:
      return 8;
    default:
      return 0;
  }
}

// Reads the file front to back, counting what it consumed and knowing what
// is left, so that a length in the file is checked before it is allocated.
struct CQvCommandResource::Reader {
  COSFile* file;
  uint64_t left;
  uint32_t consumed = 0;
  void* context;
  QV_VALUE_CALLBACK callback;
  int32_t version = 0;

  bool Bytes(void* out, size_t n) {
    if (n > left || file->Read(out, n) != n) return false;
    left -= n;
    consumed += static_cast<uint32_t>(n);
    return true;
  }
  bool Int(int32_t* value) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    *value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                                  (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
  }
  bool Byte(uint8_t* value) { return Bytes(value, 1); }
};

CQvCommand::~CQvCommand() {
  for (CQvElementBase* element : m_elements) delete element;
}

void CQvCommand::AddElement(CQvElementBase* element) { m_elements.push_back(element); }

CQvPhase::~CQvPhase() {
  for (CQvCommand* command : m_commands) delete command;
}

void CQvPhase::AddCommand(CQvCommand* command) { m_commands.push_back(command); }

CQvCommand* CQvPhase::GetCommand(int32_t index) const {
  if (index < 0 || index >= GetCommandCount()) return nullptr;
  return m_commands[static_cast<size_t>(index)];
}

CQvCommandResource::~CQvCommandResource() {
  for (CQvPhase* phase : m_phases) delete phase;
}

void CQvCommandResource::AddPhase(CQvPhase* phase) { m_phases.push_back(phase); }

CQvPhase* CQvCommandResource::GetPhase(int32_t phase) const {
  for (CQvPhase* p : m_phases) {
    if (p->GetPhaseType() == phase) return p;
  }
  return nullptr;
}

uint32_t CQvCommandResource::ReadData(COSFile* file, void* context, QV_VALUE_CALLBACK callback) {
  m_header_flag = 1;
  if (file == nullptr || file->IsOpen() == 0) return 0;
  try {
    const long start = file->Tell();
    if (start < 0 || file->Seek(0, SEEK_END) != 0) return 0;
    const long end = file->Tell();
    if (end < start || file->Seek(start, SEEK_SET) != 0) return 0;
    Reader in{file, static_cast<uint64_t>(end - start), 0, context, callback, 0};

    char magic[kMagicSize];
    if (!in.Bytes(magic, kMagicSize) || std::memcmp(magic, kMagic, kMagicSize) != 0) {
      m_header_flag = 0;
      return 0;
    }
    char version[kVersionSize];
    if (!in.Bytes(version, kVersionSize)) {
      m_header_flag = 0;
      return 0;
    }
    m_version = scan_version(version);
    if (!accepted_version(m_version)) {
      m_header_flag = 0;
      return 0;
    }
    in.version = m_version;

    int32_t phases = 0;
    if (!in.Int(&phases)) return 0;
    for (int32_t i = 0; i < phases; ++i) {
      if (ReadPhase(in) == 0) return 0;
    }
    return in.consumed;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

uint32_t CQvCommandResource::ReadPhase(Reader& in) {
  const uint32_t before = in.consumed;
  int32_t number = -1;
  if (!in.Int(&number) || number == -1) return 0;
  auto* phase = new CQvPhase(number);
  // Appended before its content is read: a failure later leaves a partial
  // tree, which the caller destroys with the resource.
  AddPhase(phase);
  int32_t commands = 0;
  if (!in.Int(&commands)) return 0;
  for (int32_t i = 0; i < commands; ++i) {
    if (ReadCommand(in, phase) == 0) return 0;
  }
  return in.consumed - before;
}

uint32_t CQvCommandResource::ReadCommand(Reader& in, CQvPhase* phase) {
  const uint32_t before = in.consumed;
  auto* command = new CQvCommand();
  phase->AddCommand(command);
  int32_t elements = 0;
  if (!in.Int(&elements)) return 0;
  for (int32_t i = 0; i < elements; ++i) {
    if (ReadElement(in, command, elements) == 0) return 0;
  }
  // A command without elements still consumed its count.
  return in.consumed - before;
}

uint32_t CQvCommandResource::ReadElement(Reader& in, CQvCommand* command, int32_t element_count) {
  const uint32_t before = in.consumed;
  int32_t kind = 0;
  int32_t data_type = 0;
  int32_t default_output_type = 0;
  int32_t byte_order = 0;
  if (!in.Int(&kind) || !in.Int(&data_type)) return 0;
  if (in.version >= 101 && !in.Int(&default_output_type)) return 0;
  if (in.version >= 110 && !in.Int(&byte_order)) return 0;
  uint32_t payload = 0;
  switch (kind) {
    case QV_ELEMENT_DIRECT:
      payload = ReadElementDirect(in, command, default_output_type);
      break;
    case QV_ELEMENT_REFERENCE:
      payload = ReadElementReference(in, command, data_type, byte_order, default_output_type);
      break;
    case QV_ELEMENT_CALC:
      payload = ReadElementCalc(in, command, data_type, byte_order, default_output_type, element_count);
      break;
    case QV_ELEMENT_REPETITION:
      payload = ReadElementRepetition(in, command, default_output_type);
      break;
    default:
      return 0;
  }
  return payload == 0 ? 0 : in.consumed - before;
}

uint32_t CQvCommandResource::ReadElementDirect(Reader& in, CQvCommand* command, int32_t default_output_type) {
  const uint32_t before = in.consumed;
  int32_t length = 0;
  // The length must be there in the file before a buffer is made for it.
  if (!in.Int(&length) || length < 1 || static_cast<uint64_t>(length) > in.left) return 0;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (!in.Bytes(bytes.data(), bytes.size())) return 0;
  command->AddElement(new CQvElementDirect(default_output_type, std::move(bytes)));
  return in.consumed - before;
}

uint32_t CQvCommandResource::ReadElementReference(Reader& in, CQvCommand* command, int32_t data_type,
                                                  int32_t byte_order, int32_t default_output_type) {
  const uint32_t before = in.consumed;
  int32_t reference_id = 0;
  int32_t length_limit = 0;
  uint8_t pad_flag = 0;
  uint8_t fill_byte = 0;
  if (!in.Int(&reference_id) || !in.Int(&length_limit) || !in.Byte(&pad_flag) || !in.Byte(&fill_byte)) return 0;
  command->AddElement(new CQvElementReference(data_type, byte_order, default_output_type, in.context, in.callback,
                                              reference_id, length_limit, pad_flag, fill_byte));
  return in.consumed - before;
}

uint32_t CQvCommandResource::ReadElementCalc(Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                                             int32_t default_output_type, int32_t element_count) {
  const uint32_t before = in.consumed;
  int32_t calculation = 0;
  if (!in.Int(&calculation)) return 0;
  uint32_t range_bytes = 0;
  if (calculation == QV_CALC_LENGTH) {
    range_bytes = ReadElementCalcLenght(in, command, data_type, byte_order, default_output_type, element_count);
  } else if (calculation == QV_CALC_SUM) {
    range_bytes = ReadElementCalcSum(in, command, data_type, byte_order, default_output_type, element_count);
  }
  return range_bytes == 0 ? 0 : in.consumed - before;
}

namespace {

// The range may name elements that follow in the same command, but never
// one outside it: the output reads the elements it names.
template <typename Element>
uint32_t read_calc(CQvCommandResource::Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                   int32_t default_output_type, int32_t element_count) {
  QV_RANGE_ST range{};
  if (!in.Int(&range.first) || !in.Int(&range.last)) return 0;
  if (range.first < 0 || range.last < 0 || range.first >= element_count || range.last >= element_count) return 0;
  command->AddElement(new Element(data_type, byte_order, default_output_type, range, command->GetElementArray()));
  return 8;
}

}  // namespace

uint32_t CQvCommandResource::ReadElementCalcLenght(Reader& in, CQvCommand* command, int32_t data_type,
                                                   int32_t byte_order, int32_t default_output_type,
                                                   int32_t element_count) {
  return read_calc<CQvElementCalcLength>(in, command, data_type, byte_order, default_output_type, element_count);
}

uint32_t CQvCommandResource::ReadElementCalcSum(Reader& in, CQvCommand* command, int32_t data_type,
                                                int32_t byte_order, int32_t default_output_type,
                                                int32_t element_count) {
  return read_calc<CQvElementCalcSum>(in, command, data_type, byte_order, default_output_type, element_count);
}

uint32_t CQvCommandResource::ReadElementRepetition(Reader& in, CQvCommand* command, int32_t default_output_type) {
  const uint32_t before = in.consumed;
  int32_t length = 0;
  int32_t count = 0;
  if (!in.Int(&length) || !in.Int(&count) || length < 1 || static_cast<uint64_t>(length) > in.left) return 0;
  std::vector<uint8_t> pattern(static_cast<size_t>(length));
  if (!in.Bytes(pattern.data(), pattern.size())) return 0;
  command->AddElement(new CQvElementRepetition(default_output_type, std::move(pattern), count));
  return in.consumed - before;
}
