// Mutated, truncated and oversized resource blocks and resources, fed to
// every reader: each is read or refused with its kind's detail code, and
// nothing is read or written outside the bytes given (the sanitizer build
// runs these too).

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/halftone/resources/codec/resource_block.h"
#include "sdk/halftone/resources/parsers/cfg_parser.h"
#include "sdk/halftone/resources/parsers/dither_parser.h"
#include "sdk/halftone/resources/parsers/dither_switch_parser.h"
#include "sdk/halftone/resources/parsers/index_parser.h"
#include "sdk/halftone/resources/parsers/lut_parser.h"
#include "sdk/halftone/resources/parsers/rate_parser.h"
#include "sdk/halftone/resources/parsers/sml_parser.h"
#include "sdk/halftone/resources/reader/read_controller.h"
#include "sdk/halftone/resources/tagged/lut_resource.h"
#include "sdk/halftone/resources/tests/halftone_test_support.h"
#include "sdk/resgen/halftone_resource.h"

namespace {

using halftone_test::Bytes;
using halftone_test::EngineMemory;
using halftone_test::FakeHost;
namespace gen = dtf::sdk_resgen;

// Mutations of a block: flipped bytes, truncations, and 32-bit fields that
// claim huge or negative sizes and offsets.
std::vector<Bytes> mutations(const Bytes& original, uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<Bytes> out;
  const uint32_t claims[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF0u, 0x00010000u,
                             static_cast<uint32_t>(original.size()), static_cast<uint32_t>(original.size() + 4)};
  for (int i = 0; i < count && !original.empty(); ++i) {
    Bytes b = original;
    switch (i % 4) {
      case 0: {
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        break;
      }
      case 1:
        b.resize(rng() % b.size());
        break;
      case 2: {
        if (b.size() < 4) break;
        const size_t at = rng() % (b.size() - 3);
        const uint32_t v = claims[rng() % (sizeof(claims) / sizeof(claims[0]))];
        for (int k = 0; k < 4; ++k) b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v >> (8 * k));
        break;
      }
      default: {
        const size_t at = rng() % b.size();
        b[at] = static_cast<uint8_t>(rng() % 2 == 0 ? 0xFF : 0x00);
        if (at + 1 < b.size()) b[at + 1] = 0xFF;
        break;
      }
    }
    out.push_back(std::move(b));
  }
  return out;
}

std::set<int32_t> range(int32_t first, int32_t last) {
  std::set<int32_t> codes = {0};
  for (int32_t c = first; c <= last; ++c) codes.insert(c);
  return codes;
}

// A block fetched through the resource manager: its exact stored size, the
// decoder in the path when the block is compressed.
struct Fetched {
  EngineMemory memory;
  FakeHost host;
  RscResMgr* manager;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  explicit Fetched(const Bytes& stored) : host({{1, stored}}), manager(host.manager(memory.manager)) {
    data = Rsc_GetResource(manager, 1, 0, &size);
  }
  ~Fetched() { Rsc_DeleteResMgr(manager); }
};

using Reader = std::function<bool(const uint8_t* data, uint32_t size, MemMgr* memory)>;

// Feeds every mutation of a block, stored plain and compressed, to a reader
// and checks the detail code it leaves.
void feed(const char* name, const Bytes& block, uint32_t seed, const std::set<int32_t>& allowed, const Reader& read) {
  for (const Bytes& mutated : mutations(block, seed, 160)) {
    for (const Bytes& stored : {mutated, halftone_test::compress(mutated)}) {
      Fetched fetched(stored);
      if (fetched.data == nullptr) continue;
      QRT_CPR_SetErrorInfo(0);
      read(fetched.data, fetched.size, fetched.memory.manager);
      const int32_t detail = QRT_GetErrorInfo(nullptr);
      EXPECT_TRUE(allowed.count(detail) == 1) << name << ": detail " << detail;
    }
  }
  QRT_CPR_SetErrorInfo(0);
}

}  // namespace

TEST(HalftoneResourceRobustness, CompressedBlocksDecodeOrAreRefused) {
  const std::map<int32_t, Bytes> blocks = gen::synthetic_halftone_blocks();
  int compressible = 0;
  for (const auto& [number, block] : blocks) {
    const Bytes compressed = halftone_test::compress(block);
    if (compressed == block) continue;  // stored as it is
    ++compressible;
    for (const Bytes& mutated : mutations(compressed, static_cast<uint32_t>(number) + 7, 200)) {
      EngineMemory memory;
      DecompCommonInfo* state = nullptr;
      ASSERT_EQ(Rsc_DeCompNew(&state, memory.manager), 0);
      const uint8_t* out = nullptr;
      uint32_t size = 0;
      const int32_t engine = Rsc_DeComp(state, mutated.data(), static_cast<uint32_t>(mutated.size()), &out, &size,
                                        memory.manager);
      EXPECT_TRUE(engine == 0 || engine == RSC_DECOMP_ERR_DATA || engine == RSC_DECOMP_ERR_LAYOUT) << engine;
      if (engine == 0) {
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < size; ++i) sink = sink + out[i];
      }
      CTKRPDecompress decompressor;
      CTKRPMemData plain;
      const int32_t calibration = decompressor.Decompress(reinterpret_cast<const char*>(mutated.data()),
                                                          static_cast<uint32_t>(mutated.size()), plain);
      EXPECT_TRUE(calibration == 0 || calibration == TKRP_COMP_ERR_DATA || calibration == TKRP_COMP_ERR_ARGUMENT)
          << calibration;
    }
  }
  EXPECT_GE(compressible, 5);
}

TEST(HalftoneResourceRobustness, SmallBlocksClaimingHugeLengthsAllocateNothingLarge) {
  for (const uint32_t n : {0xFFFFFFFFu, 0xFFFFFFE8u, 0x40000000u, 0x10000000u}) {
    Bytes block(kRscPlainSignature, kRscPlainSignature + 8);
    for (uint32_t v : {8u, n}) {
      for (int k = 0; k < 4; ++k) block.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    block.insert(block.end(), 4, 0);
    Fetched fetched(block);
    EXPECT_EQ(fetched.data, nullptr) << n;
  }
}

TEST(HalftoneResourceRobustness, TaggedAndLutResourcesReadOnlyTheirBytes) {
  const std::map<int32_t, Bytes> blocks = gen::synthetic_halftone_blocks();
  for (const int32_t number : {gen::kLut8, gen::kLut16, gen::kLutMnvl}) {
    for (const Bytes& mutated : mutations(blocks.at(number), static_cast<uint32_t>(number), 400)) {
      CTKRPLUTResource lut;
      if (lut.Read(static_cast<int>(mutated.size()), reinterpret_cast<const signed char*>(mutated.data())) != 1) {
        continue;
      }
      // What was read can be written and read again.
      int size = 0;
      ASSERT_EQ(lut.GetResourceSize(size), 1);
      std::vector<signed char> out(static_cast<size_t>(size));
      if (lut.Write(out.data(), size, 0) == 1) {
        CTKRPLUTResource again;
        EXPECT_EQ(again.Read(size, out.data()), 1);
      }
      lut.GetColorLUT_clut();
    }
  }
}

TEST(HalftoneResourceRobustness, EveryParserRefusesMutatedBlocksWithItsDetailCode) {
  const std::map<int32_t, Bytes> blocks = gen::synthetic_halftone_blocks();
  halftone_test::FourColours colours;
  std::vector<int32_t> rebuild(257, -1);
  feed("index", blocks.at(gen::kIndexBlock), 1, range(420051, 420055), [](const uint8_t* d, uint32_t s, MemMgr* m) {
    return Rsc_CreateIndexResParser(reinterpret_cast<const char*>(d), s, m, QRT_Strcmp, QRT_Strcpy, QRT_Atoi,
                                    QRT_Strlen) != nullptr;
  });
  for (const int32_t lut : {gen::kLut8, gen::kLut16, gen::kLutMnvl}) {
    feed("LUT", blocks.at(lut), 2 + static_cast<uint32_t>(lut), range(440051, 440060),
         [&](const uint8_t* d, uint32_t s, MemMgr* m) {
           LutResParser* p = Rsc_CreateLutResParser(d, s, rebuild.data(), QRT_Strncmp, QRT_Atoi, QRT_Memcmp, m);
           if (p != nullptr) {
             uint8_t out[256];
             uint16_t wide[256];
             int32_t ints[256];
             std::vector<uint32_t> decode(256 * 256, 0);
             const int32_t g = Rsc_GetLutColorGridNum(p);
             for (int32_t i = 0; i < 3; ++i) {
               Rsc_GetLutColor3dLut(p, i, i, g - 1, 0, 0, out);
               Rsc_GetLutColor3dLut16bit(p, i, i, g - 1, 0, 0, decode.data(), wide);
               Rsc_GetLutMonoLut(p, i, out);
               Rsc_GetLutMonoLut16bit(p, i, decode.data(), wide);
               Rsc_GetLutMNVLLut(p, i, ints);
               Rsc_GetLut16GrayLut(p, i, 0, 0, ints);
             }
           }
           return p != nullptr;
         });
  }
  feed("LUT areas", blocks.at(gen::kLutChange), 3, {0}, [](const uint8_t* d, uint32_t s, MemMgr* m) {
    auto* info = static_cast<LutReadInfo*>(Mgr_AllocMem(m, sizeof(LutReadInfo)));
    for (int i = 0; i < 64; ++i) info->rebuildGrids[i] = static_cast<int32_t*>(Mgr_AllocMem(m, 257 * 4));
    return Rsc_CreateLutChgResParser(d, s, info) == 0;
  });
  feed("SML", blocks.at(gen::kSmlColour), 4, range(450051, 450057), [](const uint8_t* d, uint32_t s, MemMgr* m) {
    SmlResParser* p = Rsc_CreateSmlResParser(d, s, nullptr, QRT_Strncmp, m);
    for (int32_t code = 0; p != nullptr && code < 4; ++code) {
      for (int32_t dot = 0; dot < 6; ++dot) {
        for (int32_t step = 0; step < 16; ++step) Rsc_GetSmlGenerateRate(p, code, dot, step);
      }
    }
    return p != nullptr;
  });
  feed("SML areas", blocks.at(gen::kSmlChange), 5, {0}, [](const uint8_t* d, uint32_t s, MemMgr*) {
    SmlReadInfo info{};
    return Rscs_Sml_ReadVersion1(d, s, &info) == 0;
  });
  feed("rate", blocks.at(gen::kRate), 6, range(460051, 460055), [](const uint8_t* d, uint32_t s, MemMgr* m) {
    RateResParser* p = Rsc_CreateRateResParser(d, s, QRT_Strncmp, m);
    for (int32_t key = 0; p != nullptr && key < 4; ++key) {
      for (int32_t column = 0; column < 3; ++column) Rsc_GetCorrectValue(p, key, column, 128);
    }
    return p != nullptr;
  });
  feed("rate areas", blocks.at(gen::kRateChange), 7, {0}, [](const uint8_t* d, uint32_t s, MemMgr*) {
    RateReadInfo info{};
    return Rsc_CreateRateChgResParser(d, s, &info) == 0;
  });
  feed("configuration", blocks.at(gen::kConfiguration), 8, range(470051, 470057),
       [&](const uint8_t* d, uint32_t s, MemMgr* m) {
         CfgResParser* p = Rsc_CreateCfgResParser(d, s, QRT_Strncmp, m);
         if (p != nullptr) {
           const CorrectRecord record = Rsc_SearchCorrectMode(p, 1, 2, "MW4P", "0", QRT_Strncmp);
           CorrectOffset out{};
           for (int32_t dot = 0; dot < 3; ++dot) Rsc_GetCorrectOffset(&out, record, 3, dot, p->idSize, &colours.manager);
         }
         return p != nullptr;
       });
  for (const int32_t dither : {gen::kDither16, gen::kDither12, gen::kDitherBlock}) {
    feed("dither", blocks.at(dither), 9 + static_cast<uint32_t>(dither), range(490051, 490091),
         [](const uint8_t* d, uint32_t s, MemMgr* m) {
           DthResParser* p = Rsc_CreateDthResParser(d, s, QRT_Strncmp, m);
           for (int32_t y = 0; p != nullptr && y < 9; ++y) {
             for (int32_t x = 0; x < 9; ++x) {
               Rsc_GetDthThresh(p, x, y);
               Rsc_GetDthUBECOrder(p, y, x);
             }
           }
           return p != nullptr;
         });
  }
  feed("dither offsets", blocks.at(gen::kDitherOffset), 10, range(500051, 500054),
       [&](const uint8_t* d, uint32_t s, MemMgr* m) {
         DthOffResParser* p = Rsc_CreateDthOffResParser(d, s, QRT_Strncmp, &colours.manager, m);
         QRT_CPR_SetErrorInfo(0);
         for (int32_t e = 0; p != nullptr && e < 4; ++e) Rsc_GetDthOffsetH(p, e, 64);
         QRT_CPR_SetErrorInfo(0);
         return p != nullptr;
       });
  feed("dither switch", blocks.at(gen::kDitherSwitch), 11, range(510051, 510056),
       [](const uint8_t* d, uint32_t s, MemMgr* m) {
         DthSwcResParser* p = Rsc_CreateDthSwcResParser(d, s, QRT_Strncmp, m);
         const int32_t n = p != nullptr ? p->entryCount : 0;
         for (int32_t i = 0; i < n; ++i) Rsc_GetDthResNo(p, i);
         return p != nullptr;
       });
}

// Whole print modes read from mutated stored blocks: the read controller
// either reads every block or returns one of its codes.
TEST(HalftoneResourceRobustness, ReadControllerOverMutatedResources) {
  const std::map<int32_t, Bytes> original = gen::synthetic_halftone_blocks();
  halftone_test::FourColours colours;
  std::mt19937 rng(99);
  const std::vector<gen::SyntheticPrintMode> modes = gen::synthetic_print_modes();
  for (const auto& [number, block] : original) {
    for (const Bytes& mutated : mutations(block, static_cast<uint32_t>(number) * 3 + 1, 24)) {
      std::map<int32_t, Bytes> stored;
      for (const auto& [n, b] : original) stored[n] = halftone_test::compress(b);
      stored[number] = rng() % 2 == 0 ? mutated : halftone_test::compress(mutated);
      const gen::SyntheticPrintMode& mode = modes[rng() % modes.size()];
      EngineMemory memory;
      FakeHost host(stored);
      _QRT_CALLBACK_FUNC callbacks = host.callbacks();
      ResReadController* reader = Rsc_CreateResReadController(&callbacks, memory.manager);
      ASSERT_NE(reader, nullptr);
      PrintModeKeys keys{};
      for (int i = 0; i < 8; ++i) keys.keys[i] = mode.keys[static_cast<size_t>(i)];
      int32_t code = Rsc_FindPrintMode(reader, &keys);
      if (code == 0) code = Rsc_ReadAllResource(reader, &keys, &colours.manager);
      EXPECT_TRUE(code == 0 || (code >= 410001 && code <= 410041)) << number << ": " << code;
      Rsc_DeleteResReadController(reader);
      EXPECT_EQ(host.outstanding, 0);
      QRT_CPR_SetErrorInfo(0);
    }
  }
}
