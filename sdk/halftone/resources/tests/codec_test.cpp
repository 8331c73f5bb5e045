// The compressed resource block: the shared code construction, the stream
// decoder against hand-made streams, the encoder through the decoder, the
// rearranged colour table and the codec objects.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "sdk/common/tests/sdk_test_support.h"
#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/halftone/resources/codec/compress.h"
#include "sdk/halftone/resources/codec/resource_block.h"
#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/resgen/halftone_resource.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes bits most significant first, as the stream does.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1));
      if (++count_ == 8) {
        bytes_.push_back(current_);
        current_ = 0;
        count_ = 0;
      }
    }
  }
  Bytes finish() {
    if (count_ > 0) bytes_.push_back(static_cast<uint8_t>(current_ << (8 - count_)));
    return bytes_;
  }

 private:
  Bytes bytes_;
  uint8_t current_ = 0;
  int count_ = 0;
};

// The code of the first 1096 symbols: every frequency equal.
void put_initial_symbol(BitWriter& w, int symbol) {
  if (symbol < 120) {
    w.put(static_cast<uint32_t>(symbol), 8);
  } else {
    w.put(static_cast<uint32_t>(240 + symbol - 120), 9);
  }
}

Bytes payload(uint32_t decoded_length, const Bytes& stream) {
  Bytes p = {static_cast<uint8_t>(decoded_length), static_cast<uint8_t>(decoded_length >> 8),
             static_cast<uint8_t>(decoded_length >> 16), static_cast<uint8_t>(decoded_length >> 24)};
  p.insert(p.end(), stream.begin(), stream.end());
  return p;
}

Bytes decode(const Bytes& p, uint32_t capacity, uint32_t* written) {
  auto state = std::make_unique<DecompCommonInfo>();
  Bytes out(capacity + 1, 0xEE);
  *written = Rsc_Decompress(p.data(), static_cast<uint32_t>(p.size()), out.data(), capacity, state.get());
  out.resize(capacity);
  return out;
}

Bytes block_of(const uint8_t signature[8], const Bytes& p) {
  Bytes b(signature, signature + 8);
  const uint32_t n = static_cast<uint32_t>(p.size());
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
  b.insert(b.end(), p.begin(), p.end());
  return b;
}

Bytes compressed(const Bytes& input) {
  CTKRPCompress compressor;
  CTKRPMemData out;
  EXPECT_EQ(compressor.Compress(reinterpret_cast<const char*>(input.data()), static_cast<int32_t>(input.size()), out),
            0);
  return Bytes(out.Data(), out.Data() + out.Size());
}

Bytes decompressed(const Bytes& block, int32_t* code) {
  CTKRPDecompress decompressor;
  CTKRPMemData out;
  *code = decompressor.Decompress(reinterpret_cast<const char*>(block.data()), static_cast<uint32_t>(block.size()),
                                  out);
  return *code == 0 ? Bytes(out.Data(), out.Data() + out.Size()) : Bytes{};
}

}  // namespace

TEST(ResourceCodeConstruction, EqualFrequenciesGiveEightAndNineBitCodesInSymbolOrder) {
  int32_t frequency[kRscSymbolCount];
  for (int32_t& f : frequency) f = 1;
  int32_t sorted[kRscSymbolCount];
  int32_t nodes[kRscSymbolCount - 1][3];
  int32_t length[kRscSymbolCount];
  uint32_t code[kRscSymbolCount];
  RscBuildCode(frequency, sorted, nodes, length, code);
  for (int s = 0; s < 120; ++s) {
    EXPECT_EQ(length[s], 8) << s;
    EXPECT_EQ(code[s], static_cast<uint32_t>(s)) << s;
  }
  for (int s = 120; s < kRscSymbolCount; ++s) {
    EXPECT_EQ(length[s], 9) << s;
    EXPECT_EQ(code[s], static_cast<uint32_t>(240 + s - 120)) << s;
  }
  for (int32_t f : frequency) EXPECT_EQ(f, 1);
}

TEST(ResourceCodeConstruction, SkewedFrequenciesStayWithinTwelveBitsAndComplete) {
  int32_t frequency[kRscSymbolCount];
  // Fibonacci-like counts make the deepest tree the counts allow.
  int32_t a = 1;
  int32_t b = 1;
  for (int i = 0; i < kRscSymbolCount; ++i) {
    frequency[i] = 1;
    if (i >= 17) continue;
    frequency[i] = a;
    const int32_t c = a + b;
    a = b;
    b = c;
  }
  int32_t sorted[kRscSymbolCount];
  int32_t nodes[kRscSymbolCount - 1][3];
  int32_t length[kRscSymbolCount];
  uint32_t code[kRscSymbolCount];
  RscBuildCode(frequency, sorted, nodes, length, code);
  double kraft = 0;
  for (int s = 0; s < kRscSymbolCount; ++s) {
    ASSERT_GE(length[s], 1);
    ASSERT_LE(length[s], 12);
    kraft += 1.0 / (1u << length[s]);
  }
  EXPECT_DOUBLE_EQ(kraft, 1.0);
}

TEST(ResourceStreamDecoder, LiteralsAndAMatchOfTheLastByteRepeated) {
  // "AB", then distance 1 with e = 255 (class 8, 7 extra bits 127): 257
  // copies of 'B'.
  BitWriter w;
  put_initial_symbol(w, 'A');
  put_initial_symbol(w, 'B');
  put_initial_symbol(w, kRscFirstMatchSymbol + 8 + 9 * 1);
  w.put(127, 7);
  uint32_t written = 0;
  const Bytes out = decode(payload(259, w.finish()), 259, &written);
  ASSERT_EQ(written, 259u);
  EXPECT_EQ(out[0], 'A');
  for (int i = 1; i < 259; ++i) ASSERT_EQ(out[i], 'B') << i;
}

TEST(ResourceStreamDecoder, MatchLongerThanWhatIsMissingCopiesOnlyTheMissingBytes) {
  BitWriter w;
  put_initial_symbol(w, 'x');
  put_initial_symbol(w, kRscFirstMatchSymbol + 8 + 9 * 1);  // 257 bytes asked for
  w.put(127, 7);
  uint32_t written = 0;
  const Bytes out = decode(payload(5, w.finish()), 5, &written);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(out, Bytes(5, 'x'));
}

TEST(ResourceStreamDecoder, EdgeCasesOfLengthEndMarkerAndPadding) {
  uint32_t written = 0;
  // Empty data succeeds and reports the payload length.
  EXPECT_EQ(decode(payload(0, {}), 0, &written).size(), 0u);
  EXPECT_EQ(written, 4u);
  // Shorter than the length field fails.
  {
    auto state = std::make_unique<DecompCommonInfo>();
    uint8_t out[4];
    const uint8_t three[3] = {1, 0, 0};
    EXPECT_EQ(Rsc_Decompress(three, 3, out, 4, state.get()), 0u);
  }
  // The end marker fails wherever it is met.
  {
    BitWriter w;
    put_initial_symbol(w, 'a');
    put_initial_symbol(w, kRscEndSymbol);
    decode(payload(3, w.finish()), 3, &written);
    EXPECT_EQ(written, 0u);
  }
  // Bits past the payload read as zeros: symbol 0 (code 00000000) repeats.
  {
    decode(payload(6, {}), 6, &written);
    EXPECT_EQ(written, 6u);
  }
  // An output smaller than the data fails instead of writing past it.
  {
    BitWriter w;
    for (int i = 0; i < 4; ++i) put_initial_symbol(w, 'q');
    Bytes p = payload(4, w.finish());
    auto state = std::make_unique<DecompCommonInfo>();
    Bytes out(3);
    EXPECT_EQ(Rsc_Decompress(p.data(), static_cast<uint32_t>(p.size()), out.data(), 3, state.get()), 0u);
  }
}

TEST(ResourceCompressor, EqualBytesUseARepeatedDistanceFromTheStart) {
  const Bytes input(1000, 0x41);
  const Bytes block = compressed(input);
  ASSERT_GT(block.size(), 16u);
  EXPECT_EQ(std::memcmp(block.data(), kRscPlainSignature, 8), 0);
  EXPECT_LT(block.size(), 100u);
  // The literal 'A' (8 bits: 0x41) then a match symbol of distance class 0:
  // 257 + m, a 9-bit code 240 + (257 + m - 120) whose top bits follow.
  BitWriter expected;
  put_initial_symbol(expected, 0x41);
  const Bytes head = expected.finish();
  EXPECT_EQ(block[16], head[0]);
  const uint32_t ninth = (static_cast<uint32_t>(block[17]) << 1) | (block[18] >> 7);
  const int symbol = static_cast<int>(ninth) - 240 + 120;
  EXPECT_GE(symbol, kRscFirstMatchSymbol);
  EXPECT_LE(symbol, kRscFirstMatchSymbol + 8) << "distance class 0";
  int32_t code = 0;
  EXPECT_EQ(decompressed(block, &code), input);
  EXPECT_EQ(code, 0);
}

TEST(ResourceCompressor, RoundTripsMixedDataAcrossCodeRebuildsAndTheWindow) {
  std::mt19937 rng(7);
  Bytes input;
  // Text-like data with repeats farther apart than the window, so the code is
  // rebuilt many times and old positions fall out of reach.
  const char* words[] = {"halftone ", "resource ", "dither ", "matrix ", "ink ", "LUT ", "node ", "grid "};
  while (input.size() < 200000) {
    const char* word = words[rng() % 8];
    input.insert(input.end(), word, word + std::strlen(word));
    if (rng() % 7 == 0) input.push_back(static_cast<uint8_t>(rng()));
  }
  const Bytes block = compressed(input);
  EXPECT_LT(block.size(), input.size() / 3);
  int32_t code = 0;
  EXPECT_EQ(decompressed(block, &code), input);
}

TEST(ResourceCompressor, InputThatDoesNotShrinkOrIsAlreadyCompressedIsStoredUnchanged) {
  std::mt19937 rng(3);
  Bytes noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(compressed(noise), noise);
  const Bytes block = compressed(Bytes(300, 7));
  EXPECT_EQ(compressed(block), block);

  CTKRPCompress compressor;
  CTKRPMemData out;
  const char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(compressor.Compress(eight, 8, out), TKRP_COMP_ERR_ARGUMENT);
  EXPECT_EQ(compressor.Compress(nullptr, 20, out), TKRP_COMP_ERR_ARGUMENT);
  EXPECT_EQ(compressor.Compress(eight, 0, out), TKRP_COMP_ERR_ARGUMENT);
}

TEST(ResourceCompressor, SeventhSignatureByteWithoutAKnownEighthIsPlainData) {
  Bytes data(kRscPlainSignature, kRscPlainSignature + 8);
  data[7] = 0xBB;
  data.resize(64, 0);
  int32_t code = 0;
  EXPECT_EQ(decompressed(data, &code), data);
  EXPECT_EQ(code, 0);
}

namespace {

struct EngineMemory {
  EngineMemory() : manager(Mgr_CreateSystemMemMgr()) {}
  ~EngineMemory() { Mgr_DeleteMemMgr(manager); }
  MemMgr* manager;
};

int32_t engine_decode(const Bytes& block, Bytes* out) {
  EngineMemory memory;
  DecompCommonInfo* state = nullptr;
  EXPECT_EQ(Rsc_DeCompNew(&state, memory.manager), 0);
  const uint8_t* decoded = nullptr;
  uint32_t size = 0;
  const int32_t code =
      Rsc_DeComp(state, block.data(), static_cast<uint32_t>(block.size()), &decoded, &size, memory.manager);
  if (code == 0 && out != nullptr) out->assign(decoded, decoded + size);
  EXPECT_EQ(Rsc_DeCompDelete(state, memory.manager), 0);
  return code;
}

// A tagged LUT resource with one 3-input "clut" tag of 2 x 1 x 1 nodes and
// the given node-major table.
Bytes tagged_lut(uint8_t channels, const Bytes& table) {
  Bytes r = {'T', 'V', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '3', '5', '5', '1', '0', '0'};
  const uint32_t tag = 32;
  const Bytes directory = {1, 0, 0, 0, 'c', 'l', 'u', 't', static_cast<uint8_t>(tag), 0, 0, 0};
  r.insert(r.end(), directory.begin(), directory.end());
  const Bytes head = {'c', 'l', 'u', 't', 3, channels, 0, 2, 1, 1};
  r.insert(r.end(), head.begin(), head.end());
  for (uint8_t c = 0; c < channels; ++c) r.push_back(c);  // ink colour positions
  const Bytes grid = {0, 255, 0, 0};
  r.insert(r.end(), grid.begin(), grid.end());
  r.insert(r.end(), table.begin(), table.end());
  return r;
}

}  // namespace

TEST(ResourceCompressor, RearrangedColorTableIsCompressedPlanarAndDecodesNodeMajor) {
  const Bytes table = {0xA1, 0xB1, 0xC1, 0xD1, 0xA2, 0xB2, 0xC2, 0xD2};
  const Bytes lut = tagged_lut(4, table);
  tag_StCompCommon copy{nullptr, 0};
  const tag_StCompCommon source{const_cast<uint8_t*>(lut.data()), static_cast<int32_t>(lut.size())};
  ASSERT_EQ(NTKRPInternalComp::Copy(source, copy), 0);
  CTKRPCompress compressor;
  ASSERT_EQ(compressor.ArrangeColorData(copy), 0);
  const Bytes planar(copy.data + lut.size() - 8, copy.data + lut.size());
  EXPECT_EQ(planar, (Bytes{0xA1, 0xA2, 0xB1, 0xB2, 0xC1, 0xC2, 0xD1, 0xD2}));
  NTKRPInternalComp::Delete(copy);

  Bytes padded = lut;
  padded.resize(lut.size() + 400, 0);  // room to shrink
  const Bytes block = compressed(padded);
  EXPECT_EQ(std::memcmp(block.data(), kRscRearrangedSignature, 8), 0);
  int32_t code = 0;
  EXPECT_EQ(decompressed(block, &code), padded);
  Bytes engine;
  EXPECT_EQ(engine_decode(block, &engine), 0);
  EXPECT_EQ(engine, padded);
}

TEST(ResourceCompressor, LutResourceWithOnlyASixteenBitTableCannotBeArranged) {
  Bytes lut = tagged_lut(2, {1, 2, 3, 4});
  std::memcpy(lut.data() + 24, "wlut", 4);
  std::memcpy(lut.data() + 32, "wlut", 4);
  lut.resize(lut.size() + 200, 0);
  CTKRPCompress compressor;
  CTKRPMemData out;
  EXPECT_EQ(compressor.Compress(reinterpret_cast<const char*>(lut.data()), static_cast<int32_t>(lut.size()), out),
            TKRP_COMP_ERR_DATA);
  // A rearranged block of such a resource fails to restore on both sides.
  const Bytes p = [&] {
    Bytes copy = lut;
    Bytes buffer(copy.size() + 16);
    const uint64_t n = Compress(copy.data(), copy.size(), buffer.data(), static_cast<int32_t>(buffer.size()));
    buffer.resize(n);
    return buffer;
  }();
  const Bytes block = block_of(kRscRearrangedSignature, p);
  EXPECT_EQ(engine_decode(block, nullptr), RSC_DECOMP_ERR_LAYOUT);
  int32_t code = 0;
  decompressed(block, &code);
  EXPECT_EQ(code, TKRP_COMP_ERR_DATA);
}

TEST(ResourceBlockDecoder, UncompressedDataIsUsedUnchanged) {
  const Bytes data = {'T', 'V', 1, 2, 3};
  Bytes out;
  EXPECT_EQ(engine_decode(data, &out), 0);
  EXPECT_EQ(out, data);
}

// A claimed decoded length near 4 GiB used to wrap the N + 24 allocation
// into a few bytes that the decoder then overran.
TEST(ResourceBlockDecoder, RefusesLengthsThatWrapOrThePayloadCannotProduce) {
  for (uint32_t n : {0xFFFFFFE8u, 0xFFFFFFFFu, 0x10000000u + 1, 2000000u}) {
    Bytes block = block_of(kRscPlainSignature, payload(n, {0, 0, 0, 0}));
    EXPECT_EQ(engine_decode(block, nullptr), RSC_DECOMP_ERR_DATA) << n;
    int32_t code = 0;
    decompressed(block, &code);
    EXPECT_EQ(code, TKRP_COMP_ERR_DATA) << n;
  }
}

TEST(ResourceBlockDecoder, RefusesAPayloadLengthPastTheStoredBytes) {
  Bytes block = compressed(Bytes(1000, 9));
  const Bytes whole = block;
  block.resize(block.size() - 1);
  EXPECT_EQ(engine_decode(block, nullptr), RSC_DECOMP_ERR_DATA);
  int32_t code = 0;
  decompressed(block, &code);
  EXPECT_EQ(code, TKRP_COMP_ERR_DATA);
  Bytes out;
  EXPECT_EQ(engine_decode(whole, &out), 0);
  EXPECT_EQ(out, Bytes(1000, 9));
}

// The restore of a rearranged block read the tag named by the "clut" entry
// (signature, counts, grid) before checking that it lay inside the decoded
// data, and scanned for "clut" up to the last byte.
TEST(ResourceBlockDecoder, RearrangedTablesOutsideTheDecodedDataAreRefused) {
  const Bytes table = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    std::function<void(Bytes&)> mutate;
  };
  const std::vector<Case> cases = {
      {"tag offset past the end", [](Bytes& r) { r[28] = 0xF0; }},
      {"tag offset at the last bytes",
       [](Bytes& r) {
         const uint32_t at = static_cast<uint32_t>(r.size() - 6);
         std::memcpy(r.data() + at, "clut", 4);
         std::memcpy(r.data() + 28, &at, 4);
       }},
      {"grid counts past the end", [](Bytes& r) { r[32 + 7] = 200; }},
      {"clut signature cut by the end",
       [](Bytes& r) {
         std::memcpy(r.data() + 24, "xxxx", 4);
         r.resize(r.size() + 2, 0);
         std::memcpy(r.data() + r.size() - 2, "cl", 2);
       }},
  };
  for (const Case& c : cases) {
    Bytes lut = tagged_lut(4, table);
    c.mutate(lut);
    Bytes buffer(lut.size() + 64);
    const uint64_t n = Compress(lut.data(), lut.size(), buffer.data(), static_cast<int32_t>(buffer.size()));
    buffer.resize(n);
    const Bytes block = block_of(kRscRearrangedSignature, buffer);
    EXPECT_EQ(engine_decode(block, nullptr), RSC_DECOMP_ERR_LAYOUT) << c.name;
    int32_t code = 0;
    decompressed(block, &code);
    EXPECT_EQ(code, TKRP_COMP_ERR_DATA) << c.name;
    RscColorTable located{};
    EXPECT_FALSE(RscLocateColorTable(lut.data(), lut.size(), &located)) << c.name;
  }
}

TEST(ResourceCompressor, EveryGeneratedBlockRoundTrips) {
  for (const auto& [number, block] : dtf::sdk_resgen::synthetic_halftone_blocks()) {
    const Bytes stored = [&] {
      CTKRPCompress compressor;
      CTKRPMemData out;
      const int32_t code =
          compressor.Compress(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(block.size()), out);
      // LUT resources whose only colour table is 16-bit cannot be arranged
      // and are stored as they are.
      return code == 0 ? Bytes(out.Data(), out.Data() + out.Size()) : block;
    }();
    int32_t code = 0;
    EXPECT_EQ(decompressed(stored, &code), block) << number;
    Bytes engine;
    EXPECT_EQ(engine_decode(stored, &engine), 0) << number;
    EXPECT_EQ(engine, block) << number;
  }
}
