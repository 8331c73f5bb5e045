#pragma once

// Test support of the halftone resource tests: an engine memory manager, a
// host that hands out stored resource blocks through the engine's resource
// callbacks (counting its calls), a colour manager for four output colours,
// and the generator's blocks passed through the SDK's compressor.

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "sdk/halftone/resources/codec/codec_objects.h"
#include "sdk/halftone/resources/engine_services/engine_services.h"
#include "sdk/halftone/resources/manager/res_mgr.h"
#include "sdk/resgen/halftone_resource.h"

namespace halftone_test {

using Bytes = std::vector<uint8_t>;

struct EngineMemory {
  EngineMemory() : manager(Mgr_CreateSystemMemMgr()) {}
  ~EngineMemory() { Mgr_DeleteMemMgr(manager); }
  EngineMemory(const EngineMemory&) = delete;
  EngineMemory& operator=(const EngineMemory&) = delete;
  MemMgr* manager;
};

inline Bytes compress(const Bytes& block) {
  CTKRPCompress compressor;
  CTKRPMemData out;
  if (compressor.Compress(reinterpret_cast<const char*>(block.data()), static_cast<int32_t>(block.size()), out) != 0) {
    return block;
  }
  return Bytes(out.Data(), out.Data() + out.Size());
}

// The generator's synthetic blocks, stored as the generator stores them.
inline std::map<int32_t, Bytes> stored_blocks() {
  std::map<int32_t, Bytes> blocks;
  for (const auto& [number, bytes] : dtf::sdk_resgen::synthetic_halftone_blocks()) blocks[number] = compress(bytes);
  return blocks;
}

// Resource callbacks over stored blocks: every fetch hands out a fresh
// allocation of exactly the stored size, so a read past it is caught.
class FakeHost {
 public:
  explicit FakeHost(std::map<int32_t, Bytes> blocks) : blocks_(std::move(blocks)) {}

  static void* Get(void* user, uint32_t* size, uint32_t number, int32_t /*kind*/) {
    auto* host = static_cast<FakeHost*>(user);
    ++host->gets;
    const auto it = host->blocks_.find(static_cast<int32_t>(number));
    if (it == host->blocks_.end()) return nullptr;
    void* copy = std::malloc(it->second.empty() ? 1 : it->second.size());
    if (!it->second.empty()) std::memcpy(copy, it->second.data(), it->second.size());
    *size = static_cast<uint32_t>(it->second.size());
    ++host->outstanding;
    return copy;
  }
  static void Free(void* user, void* data) {
    auto* host = static_cast<FakeHost*>(user);
    ++host->frees;
    --host->outstanding;
    std::free(data);
  }

  _QRT_CALLBACK_FUNC callbacks() {
    _QRT_CALLBACK_FUNC c{};
    c.allocate = QRT_Calloc;
    c.free = QRT_Free;
    c.get_resource = Get;
    c.free_resource = Free;
    c.user = this;
    c.copy_memory = QRT_Memcpy;
    c.fill_memory = QRT_Memset;
    c.compare_memory = QRT_Memcmp;
    c.copy_string = QRT_Strcpy;
    c.compare_strings = QRT_Strcmp;
    c.compare_strings_n = QRT_Strncmp;
    c.string_length = QRT_Strlen;
    c.string_to_integer = QRT_Atoi;
    return c;
  }

  RscResMgr* manager(MemMgr* memory) { return Rsc_CreateResMgr(Get, Free, this, QRT_Memcpy, memory); }

  std::map<int32_t, Bytes>& blocks() { return blocks_; }
  int gets = 0;
  int frees = 0;
  int outstanding = 0;

 private:
  std::map<int32_t, Bytes> blocks_;
};

// Four output colours with codes 1, 2, 3, 0, three dot sizes each and the
// dither-offset orders 0 to 3.
struct FourColours {
  ClrMgrRow row{4, {1, 2, 3, 0}};
  ClrMgr manager{};
  FourColours() {
    manager.outputTable = &row;
    for (int i = 0; i < 32; ++i) {
      manager.outputDotNum[i] = i < 4 ? 3 : 0;
      manager.outputDthOffOrder[i] = i < 4 ? i : -1;
    }
    manager.colorIOFormat = 1;
  }
};

}  // namespace halftone_test
