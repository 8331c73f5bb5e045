#pragma once
// Everything the colour-management module needs from its surroundings:
// memory (plain heap blocks and movable blocks), byte streams over memory
// blocks and files, and small math functions. The rest of the module reaches
// them only through the ISMCM_ names.

#include <cstdint>

#include "sdk/halftone/cmm/interface/ism_cm.h"

// ---- memory ---------------------------------------------------------------
// The library's plain heap and movable blocks (sdk/halftone/engine/ec_memory.h)
// serve the module; a movable block's handle is locked for its pointer.

using CMMemHandle = void*;

// ---- streams --------------------------------------------------------------

struct CMStream;
using CMStreamClose = int32_t (*)(CMStream*);
using CMStreamRead = int32_t (*)(CMStream*, void*, int32_t);
using CMStreamWrite = int32_t (*)(CMStream*, const void*, int32_t);
using CMStreamSeek = int32_t (*)(CMStream*, int32_t, int32_t);
// Total length of the stream's data in bytes, -1 when unknown.
using CMStreamLength = int64_t (*)(CMStream*);

enum : int32_t { CM_SEEK_START = 0, CM_SEEK_END = 1, CM_SEEK_CURRENT = 2 };

struct CMStream {
  void* state;
  CMStreamClose close;
  CMStreamRead read;
  CMStreamWrite write;
  CMStreamSeek seek;
  void* reserved1;
  void* reserved2;
  // The profile reader checks every tag offset and length against this, so
  // both kinds fill it.
  CMStreamLength length;
};

struct CMMemoryStreamState {
  const uint8_t* start;
  int32_t size;
  uint32_t position;
  int32_t readAllowed;
  int32_t writeAllowed;
};

CMStream* fileio_open(const ISM_CMIO* io, int32_t read, int32_t write);
CMStream* fileio_memory_open(const ISM_CMIO* io, int32_t read, int32_t write);
int32_t fileio_memory_close(CMStream* stream);
int32_t fileio_memory_read(CMStream* stream, void* destination, int32_t n);
int32_t fileio_memory_write(CMStream* stream, const void* source, int32_t n);
int32_t fileio_memory_seek(CMStream* stream, int32_t offset, int32_t origin);
int64_t fileio_memory_length(CMStream* stream);
CMStream* fileio_stdio_open(const ISM_CMIO* io, int32_t read, int32_t write);
int32_t fileio_stdio_close(CMStream* stream);
int32_t fileio_stdio_read(CMStream* stream, void* destination, int32_t n);
int32_t fileio_stdio_write(CMStream* stream, const void* source, int32_t n);
int32_t fileio_stdio_seek(CMStream* stream, int32_t offset, int32_t origin);
int64_t fileio_stdio_length(CMStream* stream);

// ---- math -----------------------------------------------------------------

double cm_pow(double x, double y);
int32_t cm_abs(int32_t n);
double cm_fabs(double x);
double cm_sqrt(double x);
double cm_floor(double x);
double cm_max(double a, double b);
double cm_min(double a, double b);

// ---- the module's names for the services ----------------------------------

CMStream* ISMCM_fileio_open(const ISM_CMIO* io, int32_t read, int32_t write);
// count x size bytes, not cleared. Null when memory is short, and also when
// either factor is negative or the product does not fit: callers size blocks
// from counts read out of profiles, and a product that wrapped would hand
// them a block far smaller than they go on to fill.
void* ISMCM_Heap_Alloc(int32_t count, int32_t size);
void ISMCM_Heap_Free(void* pointer);
// Null when the product is 0, negative factors or out of range, or memory is short.
CMMemHandle ISMCM_Mem_Alloc(int32_t count, int32_t size);
void ISMCM_Mem_Free(CMMemHandle handle);
void* ISMCM_Mem_Lock(CMMemHandle handle);
void ISMCM_Mem_Unlock(CMMemHandle handle);
void* ISMCM_MemCopy(void* destination, const void* source, int32_t n);
void* ISMCM_MemSet(void* pointer, int32_t value, uint32_t n);
void* ISMCM_MemClear(void* pointer, int32_t n);
double ISMCM_Pow(double x, double y);
int32_t ISMCM_Abs(int32_t n);
double ISMCM_fabs(double x);
double ISMCM_Sqrt(double x);
double ISMCM_Floor(double x);
