#pragma once

// The printer-command resource ("COMRES_" files): for every phase of a job,
// the commands the plug-in sends to the printer, each built from elements.
// Reading builds the tree CQvCommandResource → CQvPhase → CQvCommand →
// elements; how a command becomes bytes belongs to the phase output.

#include <cstdint>
#include <vector>

class COSFile;

// The value callback handed to every reference element: context, reference
// id, then the values, the size of one value and the value kind out; the
// number of values back, 0 or less when the parameter has none.
using QV_VALUE_CALLBACK = int32_t (*)(void* context, int32_t reference_id, void** values, int32_t* value_size,
                                      int32_t* value_kind);

// Element kinds and calculations of the resource.
enum : int32_t {
  QV_ELEMENT_DIRECT = 0,
  QV_ELEMENT_REFERENCE = 1,
  QV_ELEMENT_CALC = 2,
  QV_ELEMENT_REPETITION = 3,
  QV_CALC_LENGTH = 0,
  QV_CALC_SUM = 1,
  QV_DATA_BYTES = 6,
  QV_BYTE_ORDER_MSB_FIRST = 2,
};

// Width in bytes of a data type; 0 for codes above 9.
int32_t SizeOfDataType(int32_t data_type);

// The element range of a calculated element, both ends inclusive.
struct QV_RANGE_ST {
  int32_t first;
  int32_t last;
};

// One command's bytes while they are made up; does not own its memory.
class CQvCommandBuffer {
 public:
  CQvCommandBuffer(uint8_t* buffer, uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
  void ResetWritePosition() { m_position = 0; }
  int32_t AddWritePosition(int32_t n) { return m_position += n; }
  uint8_t* GetBuffer() const { return m_buffer; }
  uint8_t* GetCurrent() const { return m_buffer != nullptr ? m_buffer + m_position : nullptr; }
  bool IsEnough(int64_t n) const { return static_cast<int64_t>(m_capacity) - m_position >= n; }
  int32_t GetPosition() const { return m_position; }
  // What is left for the element being written.
  int64_t Remaining() const { return static_cast<int64_t>(m_capacity) - m_position; }

 private:
  uint8_t* m_buffer;
  uint32_t m_capacity;
  int32_t m_position = 0;
};

class CQvElementBase {
 public:
  virtual ~CQvElementBase() = default;
  // The number of bytes the element would write now; negative when it
  // cannot be made (which drops its command).
  virtual int32_t GetOutDataSize() const = 0;
  // Writes the element, never more than `capacity` bytes: the number
  // written, 0 or less when it writes nothing.
  virtual int32_t OutBuffer(uint8_t* destination, int64_t capacity) const = 0;
  int32_t GetElementKind() const { return m_kind; }
  int32_t GetDataType() const { return m_data_type; }
  int32_t GetByteOrder() const { return m_byte_order; }
  int32_t GetDefaultOutputType() const { return m_default_output_type; }

 protected:
  CQvElementBase(int32_t kind, int32_t data_type, int32_t byte_order, int32_t default_output_type)
      : m_kind(kind), m_data_type(data_type), m_byte_order(byte_order), m_default_output_type(default_output_type) {}

 private:
  int32_t m_kind;
  int32_t m_data_type;
  int32_t m_byte_order;
  int32_t m_default_output_type;
};

// Fixed bytes, written unchanged. Always a byte string, whatever the file says.
class CQvElementDirect : public CQvElementBase {
 public:
  CQvElementDirect(int32_t default_output_type, std::vector<uint8_t> bytes)
      : CQvElementBase(QV_ELEMENT_DIRECT, QV_DATA_BYTES, 0, default_output_type), m_bytes(std::move(bytes)) {}
  int32_t GetByteCount() const { return static_cast<int32_t>(m_bytes.size()); }
  const std::vector<uint8_t>& GetBytes() const { return m_bytes; }
  int32_t GetOutDataSize() const override;
  int32_t OutBuffer(uint8_t* destination, int64_t capacity) const override;

 private:
  std::vector<uint8_t> m_bytes;
};

// A pattern written a number of times. Always a byte string.
class CQvElementRepetition : public CQvElementBase {
 public:
  CQvElementRepetition(int32_t default_output_type, std::vector<uint8_t> pattern, int32_t repeat_count)
      : CQvElementBase(QV_ELEMENT_REPETITION, QV_DATA_BYTES, 0, default_output_type),
        m_pattern(std::move(pattern)),
        m_repeat_count(repeat_count) {}
  int32_t GetPatternLength() const { return static_cast<int32_t>(m_pattern.size()); }
  int32_t GetRepeatCount() const { return m_repeat_count; }
  const std::vector<uint8_t>& GetPattern() const { return m_pattern; }
  // Pattern length × count, formed in 64 bits: a product beyond 32 bits is
  // an element that cannot be made.
  int32_t GetOutDataSize() const override;
  int32_t OutBuffer(uint8_t* destination, int64_t capacity) const override;

 private:
  std::vector<uint8_t> m_pattern;
  int32_t m_repeat_count;
};

// A value of the instance's parameter table, taken when the command is sent.
class CQvElementReference : public CQvElementBase {
 public:
  CQvElementReference(int32_t data_type, int32_t byte_order, int32_t default_output_type, void* context,
                      QV_VALUE_CALLBACK callback, int32_t reference_id, int32_t length_limit, uint8_t pad_flag,
                      uint8_t fill_byte)
      : CQvElementBase(QV_ELEMENT_REFERENCE, data_type, byte_order, default_output_type),
        m_context(context),
        m_callback(callback),
        m_reference_id(reference_id),
        m_length_limit(length_limit),
        m_pad_flag(pad_flag),
        m_fill_byte(fill_byte) {}
  void* GetContext() const { return m_context; }
  QV_VALUE_CALLBACK GetCallback() const { return m_callback; }
  int32_t GetReferenceId() const { return m_reference_id; }
  int32_t GetLengthLimit() const { return m_length_limit; }
  uint8_t GetPadFlag() const { return m_pad_flag; }
  uint8_t GetFillByte() const { return m_fill_byte; }
  int32_t GetOutDataSize() const override;
  int32_t OutBuffer(uint8_t* destination, int64_t capacity) const override;

 private:
  void* m_context;  // not owned
  QV_VALUE_CALLBACK m_callback;
  int32_t m_reference_id;
  int32_t m_length_limit;
  uint8_t m_pad_flag;
  uint8_t m_fill_byte;
};

// A length or byte sum over other elements of the same command.
class CQvElementCalcBase : public CQvElementBase {
 public:
  int32_t GetCalculation() const { return m_calculation; }
  const QV_RANGE_ST& GetRange() const { return m_range; }
  const std::vector<CQvElementBase*>* GetElements() const { return m_elements; }
  int32_t GetOutDataSize() const override;
  int32_t OutBuffer(uint8_t* destination, int64_t capacity) const override;
  virtual int32_t GetCalcValue() const = 0;

 protected:
  CQvElementCalcBase(int32_t calculation, int32_t data_type, int32_t byte_order, int32_t default_output_type,
                     QV_RANGE_ST range, const std::vector<CQvElementBase*>* elements)
      : CQvElementBase(QV_ELEMENT_CALC, data_type, byte_order, default_output_type),
        m_calculation(calculation),
        m_range(range),
        m_elements(elements) {}

 private:
  int32_t m_calculation;
  QV_RANGE_ST m_range;
  const std::vector<CQvElementBase*>* m_elements;  // the owning command's list, not owned

 protected:
  // Set while this element computes its value: two calculated elements that
  // cover each other would otherwise recurse without end.
  mutable bool m_calculating = false;
};

class CQvElementCalcLength : public CQvElementCalcBase {
 public:
  CQvElementCalcLength(int32_t data_type, int32_t byte_order, int32_t default_output_type, QV_RANGE_ST range,
                       const std::vector<CQvElementBase*>* elements)
      : CQvElementCalcBase(QV_CALC_LENGTH, data_type, byte_order, default_output_type, range, elements) {}
  int32_t GetCalcValue() const override;
};

class CQvElementCalcSum : public CQvElementCalcBase {
 public:
  CQvElementCalcSum(int32_t data_type, int32_t byte_order, int32_t default_output_type, QV_RANGE_ST range,
                    const std::vector<CQvElementBase*>* elements)
      : CQvElementCalcBase(QV_CALC_SUM, data_type, byte_order, default_output_type, range, elements) {}
  int32_t GetCalcValue() const override;
};

class CQvCommand {
 public:
  CQvCommand() = default;
  virtual ~CQvCommand();
  CQvCommand(const CQvCommand&) = delete;
  CQvCommand& operator=(const CQvCommand&) = delete;
  void AddElement(CQvElementBase* element);
  // The element list, shared with the command's calculated elements.
  const std::vector<CQvElementBase*>* GetElementArray() const { return &m_elements; }
  int32_t GetElementCount() const { return static_cast<int32_t>(m_elements.size()); }
  // The sum of the elements' sizes now.
  int64_t GetCommandSize() const;
  // The bytes written into the buffer; 0 when the command is dropped.
  int32_t MakeCommand(CQvCommandBuffer& buffer) const;

 private:
  std::vector<CQvElementBase*> m_elements;
};

class CQvPhase {
 public:
  explicit CQvPhase(int32_t phase) : m_phase(phase) {}
  virtual ~CQvPhase();
  CQvPhase(const CQvPhase&) = delete;
  CQvPhase& operator=(const CQvPhase&) = delete;
  int32_t GetPhaseType() const { return m_phase; }
  void AddCommand(CQvCommand* command);
  int32_t GetCommandCount() const { return static_cast<int32_t>(m_commands.size()); }
  CQvCommand* GetCommand(int32_t index) const;
  int64_t GetCommandSizeMax() const;
  int32_t MakeupCommand(int32_t index, CQvCommandBuffer& buffer) const;

 private:
  int32_t m_phase;
  std::vector<CQvCommand*> m_commands;
};

class CQvCommandResource {
 public:
  CQvCommandResource() = default;
  virtual ~CQvCommandResource();
  CQvCommandResource(const CQvCommandResource&) = delete;
  CQvCommandResource& operator=(const CQvCommandResource&) = delete;

  // Reads the whole resource from an open file: the bytes read (above 0) on
  // success, 0 on failure, which may leave a partial tree.
  uint32_t ReadData(COSFile* file, void* context, QV_VALUE_CALLBACK callback);
  // 0 once the magic or the version was rejected, else 1.
  int32_t CheckFileHeader() const { return m_header_flag; }
  int32_t GetVersion() const { return m_version; }
  // The first phase in file order with that number, or none.
  CQvPhase* GetPhase(int32_t phase) const;
  void AddPhase(CQvPhase* phase);
  int32_t GetPhaseCount() const { return static_cast<int32_t>(m_phases.size()); }

 public:
  // The reading state of one ReadData.
  struct Reader;

 private:
  uint32_t ReadPhase(Reader& in);
  uint32_t ReadCommand(Reader& in, CQvPhase* phase);
  uint32_t ReadElement(Reader& in, CQvCommand* command, int32_t element_count);
  uint32_t ReadElementDirect(Reader& in, CQvCommand* command, int32_t default_output_type);
  uint32_t ReadElementReference(Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                                int32_t default_output_type);
  uint32_t ReadElementCalc(Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                           int32_t default_output_type, int32_t element_count);
  uint32_t ReadElementCalcLenght(Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                                 int32_t default_output_type, int32_t element_count);
  uint32_t ReadElementCalcSum(Reader& in, CQvCommand* command, int32_t data_type, int32_t byte_order,
                              int32_t default_output_type, int32_t element_count);
  uint32_t ReadElementRepetition(Reader& in, CQvCommand* command, int32_t default_output_type);

  std::vector<CQvPhase*> m_phases;
  int32_t m_version = 0;
  int32_t m_header_flag = 1;
};
