#include "sdk/halftone/resources/codec/codec_objects.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "sdk/common/file_replace.h"
#include "sdk/halftone/resources/codec/compress.h"
#include "sdk/halftone/resources/codec/resource_block.h"

CTKRPMemData::~CTKRPMemData() { clear(); }

bool CTKRPMemData::resize(uint32_t n) {
  if (n == 0) return false;
  clear();
  m_data = static_cast<uint8_t*>(std::malloc(n));
  if (m_data == nullptr) return false;
  m_size = n;
  return true;
}

void CTKRPMemData::clear() {
  std::free(m_data);
  m_data = nullptr;
  m_size = 0;
}

namespace NTKRPInternalComp {

int32_t Copy(const tag_StCompCommon& source, tag_StCompCommon& destination) {
  if (source.data == nullptr || source.length <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(source.length)));
  if (bytes == nullptr) return TKRP_COMP_ERR_MEMORY;
  std::memcpy(bytes, source.data, static_cast<size_t>(source.length));
  Delete(destination);
  destination.data = bytes;
  destination.length = source.length;
  return 0;
}

bool Check(const tag_StCompCommon* block, int32_t n) {
  return block != nullptr && block->data != nullptr && block->length > n;
}

void Delete(tag_StCompCommon& block) {
  if (block.data != nullptr) std::free(block.data);
  block.data = nullptr;
  block.length = 0;
}

int32_t CreateHeader(tag_StCompressHeader& header) {
  header.signature_length = static_cast<int32_t>(kRscSignatureSize);
  header.plain = static_cast<uint8_t*>(std::malloc(kRscSignatureSize));
  header.rearranged = static_cast<uint8_t*>(std::malloc(kRscSignatureSize));
  if (header.plain == nullptr || header.rearranged == nullptr) {
    DeleteHeader(header);
    return TKRP_COMP_ERR_MEMORY;
  }
  std::memcpy(header.plain, kRscPlainSignature, kRscSignatureSize);
  std::memcpy(header.rearranged, kRscRearrangedSignature, kRscSignatureSize);
  return 0;
}

void DeleteHeader(tag_StCompressHeader& header) {
  std::free(header.plain);
  std::free(header.rearranged);
  header.plain = nullptr;
  header.rearranged = nullptr;
}

}  // namespace NTKRPInternalComp

namespace {

// Frees the temporary blocks of one call on every path.
struct CompressScratch {
  tag_StCompressHeader header{};
  tag_StCompCommon copy{};
  tag_StCompCommon block{};
  ~CompressScratch() {
    NTKRPInternalComp::DeleteHeader(header);
    NTKRPInternalComp::Delete(copy);
    NTKRPInternalComp::Delete(block);
  }
};

}  // namespace

int32_t CTKRPCompress::Compress(const char* data, int32_t length, CTKRPMemData& out) {
  return CompressCommon(nullptr, length, data, out);
}

int32_t CTKRPCompress::CompressCommon(const char* path, int32_t length, const char* data, CTKRPMemData& out) {
  try {
    if (length <= 0 || data == nullptr) return TKRP_COMP_ERR_ARGUMENT;
    CompressScratch scratch;
    if (NTKRPInternalComp::CreateHeader(scratch.header) != 0) return TKRP_COMP_ERR_MEMORY;
    const tag_StCompCommon input{reinterpret_cast<uint8_t*>(const_cast<char*>(data)), length};
    if (!NTKRPInternalComp::Check(&input, scratch.header.signature_length)) return TKRP_COMP_ERR_ARGUMENT;
    if (NTKRPInternalComp::Copy(input, scratch.copy) != 0) return TKRP_COMP_ERR_MEMORY;

    const uint8_t* result = input.data;
    uint32_t result_length = static_cast<uint32_t>(length);
    if (RscClassify(scratch.copy.data, scratch.copy.length) == RscBlockKind::uncompressed) {
      const uint64_t capacity = static_cast<uint64_t>(length) + kRscBlockHeaderSize;
      scratch.block.data = static_cast<uint8_t*>(std::malloc(capacity));
      if (scratch.block.data == nullptr) return TKRP_COMP_ERR_MEMORY;
      scratch.block.length = length;
      const uint8_t* signature = scratch.header.plain;
      if (scratch.copy.data[0] == 'T' && scratch.copy.data[1] == 'V') {
        if (const int32_t arranged = ArrangeColorData(scratch.copy); arranged != 0) return arranged;
        signature = scratch.header.rearranged;
      }
      std::memcpy(scratch.block.data, signature, kRscSignatureSize);
      const uint64_t payload = ::Compress(scratch.copy.data, static_cast<uint64_t>(length),
                                          scratch.block.data + kRscBlockHeaderSize, length);
      if (payload < static_cast<uint64_t>(length)) {
        for (int32_t i = 0; i < 4; ++i) scratch.block.data[8 + i] = static_cast<uint8_t>(payload >> (8 * i));
        result = scratch.block.data;
        result_length = static_cast<uint32_t>(payload) + kRscBlockHeaderSize;
      }
    }
    if (path != nullptr) return WriteFile(path, static_cast<int32_t>(result_length), result);
    if (!out.resize(result_length)) return TKRP_COMP_ERR_MEMORY;
    std::memcpy(out.Data(), result, result_length);
    return TKRP_COMP_OK;
  } catch (const std::bad_alloc&) {
    return TKRP_COMP_ERR_MEMORY;
  } catch (...) {
    return TKRP_COMP_ERR_UNKNOWN;
  }
}

int32_t CTKRPCompress::WriteFile(const char* path, int32_t length, const uint8_t* data) {
  if (path == nullptr || length < 0 || (data == nullptr && length != 0)) return TKRP_COMP_ERR_OPEN;
  switch (ReplaceFileContents(path, data, static_cast<uint64_t>(length))) {
    case FILE_REPLACE_OK:
      return TKRP_COMP_OK;
    case FILE_REPLACE_OPEN:
      return TKRP_COMP_ERR_OPEN;
    default:
      return TKRP_COMP_ERR_WRITE;
  }
}

int32_t CTKRPCompress::ArrangeColorData(tag_StCompCommon& block) {
  if (block.data == nullptr || block.length <= 0) return TKRP_COMP_ERR_DATA;
  RscColorTable table{};
  if (!RscLocateColorTable(block.data, static_cast<uint64_t>(block.length), &table)) return TKRP_COMP_ERR_DATA;
  auto* scratch = static_cast<uint8_t*>(std::malloc(table.size == 0 ? 1 : table.size));
  if (scratch == nullptr) return TKRP_COMP_ERR_MEMORY;
  RscPlanarizeColorTable(block.data, table, scratch);
  std::free(scratch);
  return TKRP_COMP_OK;
}

int32_t CTKRPDecompress::Decompress(const char* data, uint32_t length, CTKRPMemData& out) {
  if (data == nullptr || length == 0 || length > INT32_MAX) return TKRP_COMP_ERR_ARGUMENT;
  out.clear();
  tag_StCompCommon block{reinterpret_cast<uint8_t*>(const_cast<char*>(data)), static_cast<int32_t>(length)};
  return DecompressCommon(block, out);
}

int32_t CTKRPDecompress::DecompressCommon(tag_StCompCommon& block, CTKRPMemData& out) {
  try {
    DecompCommonInfo* state = nullptr;
    if (DeCompNew(&state) != 0) return TKRP_COMP_ERR_DATA;
    int32_t result = TKRP_COMP_OK;
    const uint8_t* decoded = nullptr;
    if (block.data == nullptr || block.length <= 0 ||
        DeComp(state, block.data, static_cast<uint32_t>(block.length), &decoded) != 0) {
      result = TKRP_COMP_ERR_DATA;
    } else {
      const uint32_t size = state->decoded != 0 ? state->decoded_size : static_cast<uint32_t>(block.length);
      if (size == 0) {
        result = TKRP_COMP_ERR_DATA;
      } else if (!out.resize(size)) {
        result = TKRP_COMP_ERR_MEMORY;
      } else {
        std::memcpy(out.Data(), decoded, size);
      }
    }
    if (const int32_t deleted = DeCompDelete(state); deleted != 0) result = deleted;
    return result;
  } catch (...) {
    return TKRP_COMP_ERR_UNKNOWN;
  }
}
