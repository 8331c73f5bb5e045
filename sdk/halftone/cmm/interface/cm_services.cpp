#include "sdk/halftone/cmm/interface/cm_services.h"

#include "sdk/halftone/engine/ec_memory.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// ---- memory ---------------------------------------------------------------

namespace {

// The byte count of count x size, or -1 when it is negative or too large.
int64_t checked_bytes(int32_t count, int32_t size) {
  if (count < 0 || size < 0) return -1;
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(size);
  if (bytes > std::numeric_limits<int32_t>::max()) return -1;
  return bytes;
}

}  // namespace

// ---- streams --------------------------------------------------------------

CMStream* fileio_open(const ISM_CMIO* io, int32_t read, int32_t write) {
  if (io == nullptr) return nullptr;
  switch (io->kind) {
    case 0:
    case 2:
      return fileio_memory_open(io, read, write);
    case 1:
      return fileio_stdio_open(io, read, write);
    default:
      return nullptr;
  }
}

namespace {

CMStream* new_stream(void* state, CMStreamClose close, CMStreamRead read, CMStreamWrite write,
                     CMStreamSeek seek, CMStreamLength length) {
  auto* stream = static_cast<CMStream*>(ISMCM_Heap_Alloc(1, sizeof(CMStream)));
  if (stream == nullptr) return nullptr;
  *stream = CMStream{state, close, read, write, seek, nullptr, nullptr, length};
  return stream;
}

CMMemoryStreamState* memory_state(CMStream* stream) {
  return static_cast<CMMemoryStreamState*>(stream->state);
}

// Bytes left between the position and the end of the block (0 beyond it).
int32_t memory_left(const CMMemoryStreamState* s) {
  if (s->size <= 0 || s->position >= static_cast<uint32_t>(s->size)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(s->size) - s->position);
}

}  // namespace

CMStream* fileio_memory_open(const ISM_CMIO* io, int32_t read, int32_t write) {
  auto* state = static_cast<CMMemoryStreamState*>(ISMCM_Heap_Alloc(1, sizeof(CMMemoryStreamState)));
  if (state == nullptr) return nullptr;
  *state = CMMemoryStreamState{static_cast<const uint8_t*>(io->data), io->size, 0, read, write};
  CMStream* stream = new_stream(state, fileio_memory_close, fileio_memory_read, fileio_memory_write,
                                fileio_memory_seek, fileio_memory_length);
  if (stream == nullptr) ISMCM_Heap_Free(state);
  return stream;
}

int32_t fileio_memory_close(CMStream* stream) {
  ISMCM_Heap_Free(stream->state);
  ISMCM_Heap_Free(stream);
  return 0;
}

int32_t fileio_memory_read(CMStream* stream, void* destination, int32_t n) {
  CMMemoryStreamState* s = memory_state(stream);
  const int32_t left = memory_left(s);
  if (left == 0 || n <= 0) return 0;
  const int32_t count = n < left ? n : left;
  std::memcpy(destination, s->start + s->position, static_cast<size_t>(count));
  s->position += static_cast<uint32_t>(count);
  return count;
}

int32_t fileio_memory_write(CMStream* stream, const void* source, int32_t n) {
  CMMemoryStreamState* s = memory_state(stream);
  const int32_t left = memory_left(s);
  if (s->writeAllowed == 0 || left == 0 || n <= 0) return 0;
  const int32_t count = n < left ? n : left;
  // The block belongs to the caller, who opened it for writing.
  std::memcpy(const_cast<uint8_t*>(s->start) + s->position, source, static_cast<size_t>(count));
  s->position += static_cast<uint32_t>(count);
  return count;
}

int32_t fileio_memory_seek(CMStream* stream, int32_t offset, int32_t origin) {
  CMMemoryStreamState* s = memory_state(stream);
  int64_t target = 0;
  switch (origin) {
    case CM_SEEK_START:
      target = offset;
      break;
    case CM_SEEK_END:
      target = static_cast<int64_t>(s->size) + offset;
      break;
    case CM_SEEK_CURRENT:
      target = static_cast<int64_t>(s->position) + offset;
      break;
    default:
      return -1;
  }
  if (target < 0 || target > std::numeric_limits<uint32_t>::max()) return -1;
  s->position = static_cast<uint32_t>(target);
  return 0;
}

int64_t fileio_memory_length(CMStream* stream) {
  const int32_t size = memory_state(stream)->size;
  return size < 0 ? 0 : size;
}

CMStream* fileio_stdio_open(const ISM_CMIO* io, int32_t read, int32_t write) {
  if (io->data == nullptr) return nullptr;
  const char* mode = nullptr;
  if (read != 0 && write != 0) {
    mode = "rb+";
  } else if (read != 0) {
    mode = "rb";
  } else if (write != 0) {
    mode = "wb";
  } else {
    return nullptr;
  }
  std::FILE* file = std::fopen(static_cast<const char*>(io->data), mode);
  if (file == nullptr) return nullptr;
  CMStream* stream = new_stream(file, fileio_stdio_close, fileio_stdio_read, fileio_stdio_write,
                                fileio_stdio_seek, fileio_stdio_length);
  if (stream == nullptr) std::fclose(file);
  return stream;
}

int32_t fileio_stdio_close(CMStream* stream) {
  std::fclose(static_cast<std::FILE*>(stream->state));
  ISMCM_Heap_Free(stream);
  return 0;
}

int32_t fileio_stdio_read(CMStream* stream, void* destination, int32_t n) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(std::fread(destination, 1, static_cast<size_t>(n), static_cast<std::FILE*>(stream->state)));
}

int32_t fileio_stdio_write(CMStream* stream, const void* source, int32_t n) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(std::fwrite(source, 1, static_cast<size_t>(n), static_cast<std::FILE*>(stream->state)));
}

int32_t fileio_stdio_seek(CMStream* stream, int32_t offset, int32_t origin) {
  int whence = SEEK_SET;
  switch (origin) {
    case CM_SEEK_START:
      whence = SEEK_SET;
      break;
    case CM_SEEK_END:
      whence = SEEK_END;
      break;
    case CM_SEEK_CURRENT:
      whence = SEEK_CUR;
      break;
    default:
      return -1;
  }
  return std::fseek(static_cast<std::FILE*>(stream->state), offset, whence) == 0 ? 0 : -1;
}

int64_t fileio_stdio_length(CMStream* stream) {
  auto* file = static_cast<std::FILE*>(stream->state);
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end < 0 ? -1 : static_cast<int64_t>(end);
}

// ---- math -----------------------------------------------------------------

double cm_pow(double x, double y) { return std::pow(x, y); }
int32_t cm_abs(int32_t n) { return n < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(n)) : n; }
double cm_fabs(double x) { return x > 0 ? x : -x; }
double cm_sqrt(double x) { return std::sqrt(x); }
double cm_floor(double x) { return std::floor(x); }
double cm_max(double a, double b) { return a > b ? a : b; }
double cm_min(double a, double b) { return a < b ? a : b; }

// ---- the module's names ---------------------------------------------------

CMStream* ISMCM_fileio_open(const ISM_CMIO* io, int32_t read, int32_t write) { return fileio_open(io, read, write); }
void* ISMCM_Heap_Alloc(int32_t count, int32_t size) {
  const int64_t bytes = checked_bytes(count, size);
  return bytes < 0 ? nullptr : heap_alloc(static_cast<uint32_t>(count), static_cast<uint32_t>(size));
}
void ISMCM_Heap_Free(void* pointer) { heap_free(pointer); }
CMMemHandle ISMCM_Mem_Alloc(int32_t count, int32_t size) {
  const int64_t bytes = checked_bytes(count, size);
  return bytes <= 0 ? nullptr : mem_alloc(static_cast<uint32_t>(count), static_cast<uint32_t>(size));
}
void ISMCM_Mem_Free(CMMemHandle handle) { mem_free(handle); }
void* ISMCM_Mem_Lock(CMMemHandle handle) { return handle == nullptr ? nullptr : mem_lock(handle); }
void ISMCM_Mem_Unlock(CMMemHandle handle) { mem_unlock(handle); }
void* ISMCM_MemCopy(void* destination, const void* source, int32_t n) {
  return n > 0 ? mem_copy(destination, source, static_cast<uint32_t>(n)) : destination;
}
void* ISMCM_MemSet(void* pointer, int32_t value, uint32_t n) { return mem_set(pointer, value & 0xFF, n); }
void* ISMCM_MemClear(void* pointer, int32_t n) {
  return n > 0 ? mem_clear(pointer, static_cast<uint32_t>(n)) : pointer;
}
double ISMCM_Pow(double x, double y) { return cm_pow(x, y); }
int32_t ISMCM_Abs(int32_t n) { return cm_abs(n); }
double ISMCM_fabs(double x) { return cm_fabs(x); }
double ISMCM_Sqrt(double x) { return cm_sqrt(x); }
double ISMCM_Floor(double x) { return cm_floor(x); }
