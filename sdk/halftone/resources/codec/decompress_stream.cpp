#include <cstring>

#include "sdk/halftone/resources/codec/resource_block.h"

const uint8_t kRscPlainSignature[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xB9};
const uint8_t kRscRearrangedSignature[8] = {0x7A, 0xCF, 0x86, 0x5C, 0x7D, 0x90, 0x3C, 0xBA};

namespace {

uint32_t le32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
         (static_cast<uint32_t>(at[3]) << 24);
}

// Bits most significant first from a 32-bit holder; bytes past the payload
// read as zeros.
class BitReader {
 public:
  BitReader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {}

  uint32_t peek(int32_t bits) {
    fill(bits);
    return (holder_ >> (held_ - bits)) & ((1u << bits) - 1);
  }
  void drop(int32_t bits) { held_ -= bits; }
  uint32_t take(int32_t bits) {
    if (bits <= 0) return 0;
    const uint32_t value = peek(bits);
    drop(bits);
    return value;
  }

 private:
  void fill(int32_t bits) {
    while (held_ < bits) {
      const uint32_t byte = position_ < length_ ? bytes_[position_] : 0;
      ++position_;
      holder_ = (holder_ << 8) | byte;
      held_ += 8;
    }
  }

  const uint8_t* bytes_;
  uint32_t length_;
  uint32_t position_ = 0;
  uint32_t holder_ = 0;
  int32_t held_ = 0;
};

// Distance and length classes: 0 repeats the previous value, 1 means 1,
// class q >= 2 is followed by q - 1 extra bits v and means 2^(q-1) + v.
uint32_t class_value(int32_t value_class, uint32_t previous, BitReader& bits) {
  if (value_class == 0) return previous;
  if (value_class == 1) return 1;
  return (1u << (value_class - 1)) + bits.take(value_class - 1);
}

}  // namespace

uint32_t Rsc_Decompress(const uint8_t* payload, uint32_t length, uint8_t* output, uint32_t capacity,
                        DecompCommonInfo* state) {
  if (payload == nullptr || output == nullptr || state == nullptr) return 0;
  std::memset(state->lookup, 0, sizeof(state->lookup));
  std::memset(state->code_length, 0, sizeof(state->code_length));
  std::memset(state->frequency, 0, sizeof(state->frequency));
  state->counter = 0;
  std::memset(state->window, 0, sizeof(state->window));
  state->output_end = output + capacity;
  state->output_cursor = output;
  if (length < 4) return 0;
  uint32_t remaining = le32(payload);
  if (remaining == 0) return length;

  for (int32_t& f : state->frequency) f = 1;
  Rscs_makecode_r(state);
  state->counter = kRscFirstCounter;

  BitReader bits(payload + 4, length - 4);
  uint32_t written = 0;
  uint32_t previous_distance = 1;
  uint32_t previous_length = 1;
  bool overflowed = false;
  while (remaining > 0) {
    const int32_t symbol = state->lookup[bits.peek(kRscLookupBits)];
    bits.drop(state->code_length[symbol]);
    ++state->frequency[symbol];
    if (++state->counter == kRscRebuildAt) Rscs_makecode_r(state);

    if (symbol == kRscEndSymbol) return 0;
    if (symbol < kRscEndSymbol) {
      if (state->output_cursor == state->output_end) return 0;
      *state->output_cursor++ = static_cast<uint8_t>(symbol);
      state->window[written % kRscWindowSize] = static_cast<uint8_t>(symbol);
      ++written;
      --remaining;
      continue;
    }
    const int32_t match = symbol - kRscFirstMatchSymbol;
    const uint32_t distance = class_value(match / 9, previous_distance, bits);
    const uint32_t value = class_value(match % 9, previous_length, bits);
    previous_distance = distance;
    previous_length = value;
    const uint32_t copy = value + 2 < remaining ? value + 2 : remaining;
    for (uint32_t i = 0; i < copy; ++i) {
      if (state->output_cursor == state->output_end) {
        overflowed = true;
        break;
      }
      const uint8_t byte = state->window[(written - distance) % kRscWindowSize];
      *state->output_cursor++ = byte;
      state->window[written % kRscWindowSize] = byte;
      ++written;
    }
    if (overflowed) return 0;
    remaining -= copy;
  }
  return written;
}

uint32_t Decompress(const uint8_t* payload, uint32_t length, uint8_t* output, uint32_t capacity,
                    DecompCommonInfo* state) {
  return Rsc_Decompress(payload, length, output, capacity, state);
}

RscBlockKind RscClassify(const uint8_t* data, uint64_t size) {
  if (data == nullptr || size < kRscSignatureSize) return RscBlockKind::uncompressed;
  if (std::memcmp(data, kRscPlainSignature, 7) != 0) return RscBlockKind::uncompressed;
  if (data[7] == kRscPlainSignature[7]) return RscBlockKind::plain;
  if (data[7] == kRscRearrangedSignature[7]) return RscBlockKind::rearranged;
  return RscBlockKind::uncompressed;
}

bool RscReadBlockHeader(const uint8_t* data, uint64_t size, RscBlockHeader* header) {
  if (data == nullptr || header == nullptr || size < kRscBlockHeaderSize + 4) return false;
  header->payload_length = le32(data + 8);
  header->decoded_length = le32(data + 12);
  const uint64_t payload = header->payload_length;
  if (payload < 4 || kRscBlockHeaderSize + payload > size) return false;
  // Every symbol takes at least one bit and emits at most 257 bytes.
  const uint64_t producible = (payload - 4) * 8 * 257;
  return header->decoded_length <= producible && header->decoded_length <= kRscMaxDecodedSize;
}

namespace {

bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

bool locate_fixed_layout(const uint8_t* data, uint64_t size, RscColorTable* table) {
  if (size < 76) return false;
  if (data[15] != '1' && data[15] != '2' && data[15] != '3') return false;
  const uint64_t grid[3] = {data[72], data[73], data[74]};
  table->channels = data[75];
  table->offset = 76 + grid[0] + grid[1] + grid[2];
  table->size = grid[0] * grid[1] * grid[2] * table->channels;
  return true;
}

bool locate_tagged_layout(const uint8_t* data, uint64_t size, RscColorTable* table) {
  if (size < 17 || data[15] != '5' || data[16] != '5') return false;
  // The tag table's signatures sit on 4-byte steps; only a whole signature
  // and the offset after it are looked at.
  for (uint64_t at = 16; at + 8 <= size; at += 4) {
    if (std::memcmp(data + at, "clut", 4) != 0) continue;
    const uint64_t tag = le32(data + at + 4);
    if (!fits(tag, 7, size) || std::memcmp(data + tag, "clut", 4) != 0) return false;
    const uint32_t inputs = data[tag + 4];
    if (inputs != 3 && inputs != 4) return false;
    table->channels = data[tag + 5];
    if (!fits(tag + 7, inputs, size)) return false;
    uint64_t grid_sum = 0;
    uint64_t nodes = 1;
    for (uint32_t i = 0; i < inputs; ++i) {
      grid_sum += data[tag + 7 + i];
      nodes *= data[tag + 7 + i];
    }
    table->offset = tag + 7 + inputs + table->channels + grid_sum;
    table->size = nodes * table->channels;
    return true;
  }
  return false;
}

}  // namespace

bool RscLocateColorTable(const uint8_t* data, uint64_t size, RscColorTable* table) {
  if (data == nullptr || table == nullptr || size < 16 || data[0] != 'T' || data[1] != 'V') return false;
  const bool found = data[14] == '2' || data[14] == ' ' ? locate_fixed_layout(data, size, table)
                                                         : locate_tagged_layout(data, size, table);
  if (!found || table->channels < 1 || !fits(table->offset, table->size, size)) return false;
  return table->size % table->channels == 0;
}

void RscInterleaveColorTable(uint8_t* data, const RscColorTable& table, uint8_t* scratch) {
  uint8_t* values = data + table.offset;
  std::memcpy(scratch, values, table.size);
  const uint64_t nodes = table.size / table.channels;
  for (uint64_t j = 0; j < nodes; ++j) {
    for (uint32_t k = 0; k < table.channels; ++k) values[j * table.channels + k] = scratch[k * nodes + j];
  }
}

void RscPlanarizeColorTable(uint8_t* data, const RscColorTable& table, uint8_t* scratch) {
  uint8_t* values = data + table.offset;
  std::memcpy(scratch, values, table.size);
  const uint64_t nodes = table.size / table.channels;
  for (uint64_t j = 0; j < nodes; ++j) {
    for (uint32_t k = 0; k < table.channels; ++k) values[k * nodes + j] = scratch[j * table.channels + k];
  }
}
