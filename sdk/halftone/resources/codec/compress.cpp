#include "sdk/halftone/resources/codec/compress.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t kMask = kRscWindowSize - 1;
constexpr uint32_t kLookAhead = 256;
constexpr uint32_t kMaxDistance = kRscWindowSize - kLookAhead - 1;  // 16127: the look-ahead never aliases it
constexpr int32_t kWays = 30;
constexpr int32_t kHashes = 1024;
constexpr uint32_t kMaxExtension = 256;

void put_byte(tag_SCOMP_DATA* data, uint8_t byte) {
  if (data->output_cursor < data->output_end) *data->output_cursor++ = byte;
  ++data->produced;
}

void flush_bits(tag_SCOMP_PARAM* param, tag_SCOMP_DATA* data) {
  while (param->pending >= 8) {
    put_byte(data, static_cast<uint8_t>(param->accumulator >> (param->pending - 8)));
    param->pending -= 8;
  }
}

void put_bits(tag_SCOMP_PARAM* param, tag_SCOMP_DATA* data, uint32_t value, int32_t bits) {
  if (bits <= 0) return;
  param->accumulator = (param->accumulator << bits) | (value & ((1u << bits) - 1));
  param->pending += bits;
  flush_bits(param, data);
}

int32_t bit_length(uint32_t value) {
  int32_t bits = 0;
  while (value != 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

struct MatchState {
  uint8_t window[kRscWindowSize];
  int32_t positions[kHashes][kWays];
  int32_t way[kHashes];
  uint32_t candidates[kWays];
};

class Encoder {
 public:
  Encoder(const uint8_t* input, uint64_t length, MatchState* match, tag_SCOMP_PARAM* param, tag_SCOMP_DATA* data)
      : input_(input), length_(length), m_(match), param_(param), data_(data) {}

  // False when a match came out that the format cannot carry.
  bool run() {
    look_ = static_cast<uint32_t>(std::min<uint64_t>(kLookAhead, length_));
    std::memcpy(m_->window, input_, look_);
    next_input_ = look_;
    uint32_t a = 0;
    for (;;) {
      if (look_ == 0) return true;
      if (look_ <= 2) {
        for (uint32_t i = 0; i < look_; ++i) literal(at(a + i));
        return true;
      }
      const uint8_t b0 = at(a);
      const uint32_t count = find_candidates(a);
      if (count == 0) literal(b0);
      advance(a);
      if (count == 0) {
        a = (a + 1) & kMask;
        continue;
      }
      const uint32_t ahead = measure_ahead((a + 1) & kMask);
      uint32_t distance = 0;
      const uint32_t k = extend(a, count, &distance);
      if (ahead > k + 1 || (ahead == k + 1 && distance > 255)) {
        literal(b0);
        a = (a + 1) & kMask;
        continue;
      }
      if (!match(distance, k - 1)) return false;
      for (uint32_t i = 1; i <= k; ++i) advance((a + i) & kMask);
      a = (a + k + 1) & kMask;
    }
  }

 private:
  uint8_t at(uint32_t position) const { return m_->window[position & kMask]; }
  uint32_t hash(uint32_t position) const {
    return ((3u * at(position)) ^ (2u * at(position + 1)) ^ at(position + 2)) & (kHashes - 1);
  }

  void literal(uint8_t byte) { huf(param_, data_, byte); }

  uint32_t find_candidates(uint32_t a) {
    const uint32_t h = hash(a);
    uint32_t count = 0;
    for (int32_t w = 0; w < kWays; ++w) {
      const uint32_t p = static_cast<uint32_t>(m_->positions[h][w]);
      const uint32_t d = (a - p) & kMask;
      if (d < 1 || d > kMaxDistance) continue;
      if (at(p) == at(a) && at(p + 1) == at(a + 1) && at(p + 2) == at(a + 2)) m_->candidates[count++] = d;
    }
    return count;
  }

  // Remembers the position under its hash and slides the window by one.
  void advance(uint32_t position) {
    const uint32_t h = hash(position);
    m_->positions[h][m_->way[h]] = static_cast<int32_t>(position);
    m_->way[h] = (m_->way[h] + 1) % kWays;
    if (next_input_ < length_) {
      m_->window[(position + kLookAhead) & kMask] = input_[next_input_++];
    } else {
      --look_;
    }
  }

  // The longest match that starts at the next position (look_ now counts the
  // bytes from there); below 3 bytes it counts as 1.
  uint32_t measure_ahead(uint32_t position) const {
    if (look_ < 3) return 1;
    const uint32_t h = hash(position);
    uint32_t best = 1;
    for (int32_t w = 0; w < kWays && best < kLookAhead; ++w) {
      const uint32_t p = static_cast<uint32_t>(m_->positions[h][w]);
      const uint32_t d = (position - p) & kMask;
      if (d < 1 || d > kMaxDistance) continue;
      uint32_t n = 0;
      while (n < kLookAhead && n < look_ && at(p + n) == at(position + n)) ++n;
      if (n >= 3) best = std::max(best, n);
    }
    return best;
  }

  // Extends every candidate byte by byte; the match at a is k + 1 bytes.
  uint32_t extend(uint32_t a, uint32_t count, uint32_t* distance) {
    uint32_t k = 0;
    while (k < kMaxExtension && k < look_) {
      const uint32_t position = a + 1 + k;
      uint32_t kept = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t d = m_->candidates[i];
        if (at(position) == at(position - d)) m_->candidates[kept++] = d;
      }
      if (kept == 0) break;
      count = kept;
      ++k;
    }
    *distance = *std::min_element(m_->candidates, m_->candidates + count);
    return k;
  }

  bool match(uint32_t distance, uint32_t value) {
    if (value < 1) return false;  // shorter than 3 bytes
    int32_t distance_class = bit_length(distance);
    int32_t length_class = bit_length(value);
    if (distance_class > 14 || length_class > 8) return false;
    const int32_t distance_bits = distance_class - 1;
    const int32_t length_bits = length_class - 1;
    if (distance == previous_distance_) distance_class = 0;
    if (value == previous_value_) length_class = 0;
    huf(param_, data_, kRscFirstMatchSymbol + length_class + 9 * distance_class);
    if (distance_class >= 2) put_bits(param_, data_, distance, distance_bits);
    if (length_class >= 2) put_bits(param_, data_, value, length_bits);
    previous_distance_ = distance;
    previous_value_ = value;
    return true;
  }

  const uint8_t* input_;
  uint64_t length_;
  MatchState* m_;
  tag_SCOMP_PARAM* param_;
  tag_SCOMP_DATA* data_;
  uint64_t next_input_ = 0;
  uint32_t look_ = 0;
  uint32_t previous_distance_ = 1;
  uint32_t previous_value_ = 1;
};

}  // namespace

void makecode(tag_SCOMP_PARAM* param) {
  RscBuildCode(param->frequency, param->sorted, param->nodes, param->length, param->code);
  param->counter = kRscSymbolCount;
}

void huf(tag_SCOMP_PARAM* param, tag_SCOMP_DATA* data, int32_t symbol) {
  param->accumulator = (param->accumulator << param->length[symbol]) + param->code[symbol];
  param->pending += param->length[symbol];
  flush_bits(param, data);
  ++param->frequency[symbol];
  if (++param->counter == kRscRebuildAt) makecode(param);
}

uint64_t Compress(const uint8_t* data, uint64_t length, uint8_t* out, int32_t capacity) {
  if (data == nullptr || out == nullptr || capacity < 0 || length > UINT32_MAX) return length;
  std::unique_ptr<MatchState> match(new (std::nothrow) MatchState{});
  std::unique_ptr<tag_SCOMP_PARAM> param(new (std::nothrow) tag_SCOMP_PARAM{});
  if (match == nullptr || param == nullptr) return length;
  tag_SCOMP_DATA stream{data, data + length, data, out, out + capacity, out, 0};
  for (int32_t i = 0; i < 4; ++i) put_byte(&stream, static_cast<uint8_t>(length >> (8 * i)));
  for (int32_t& f : param->frequency) f = 1;
  makecode(param.get());
  param->pending = 0;
  param->counter = kRscFirstCounter;
  Encoder encoder(data, length, match.get(), param.get(), &stream);
  if (!encoder.run()) return length;
  if (param->pending > 0) put_byte(&stream, static_cast<uint8_t>(param->accumulator << (8 - param->pending)));
  return stream.produced;
}
