#pragma once

// What the resource code uses of the halftone engine: the engine's memory
// manager, its process-wide detail-error slot, the callback table the host
// fills, the colour manager's queries and the little-endian readers. The
// engine proper builds these; this folder holds the least of them that the
// resource readers need, with the engine's own names and signatures, so that
// the engine's full versions take their place without a change to the
// readers.

#include <cstdint>

// ---- memory manager -------------------------------------------------------

using MgrAllocFunc = void* (*)(int32_t count, int32_t size);  // zero-filled block or none
using MgrFreeFunc = void (*)(void* block);
using MgrFillFunc = void* (*)(void* destination, int32_t value, uint64_t length);

struct MemBlock;

// Every block of an engine instance hangs in one list, so deleting the
// manager releases the instance whatever state it is in.
struct MemMgr {
  MemBlock* first;
  MgrAllocFunc allocate;
  MgrFreeFunc free;
  MgrFillFunc fill;
};

MemMgr* Mgr_CreateMemMgr(MgrAllocFunc allocate, MgrFreeFunc free, MgrFillFunc fill);
// A zero-filled payload, or none. Sizes whose block would not fit the
// allocator's 32-bit request are refused instead of wrapping.
void* Mgr_AllocMem(MemMgr* manager, uint32_t size);
// 0; 300001 without a manager; 300002 for a payload the manager does not own.
int32_t Mgr_FreeMem(MemMgr* manager, void* payload);
int32_t Mgr_DeleteMemMgr(MemMgr* manager);
uint32_t Mgr_GetMemSize(MemMgr* manager, const void* payload);
// The payload after the manager's fill; none without a manager or payload.
void* Mgr_MemSet(MemMgr* manager, void* payload, int32_t value, uint32_t length);

// A manager over the system allocator, as the module controller's callbacks
// give it.
MemMgr* Mgr_CreateSystemMemMgr();

// ---- detail-error slot ----------------------------------------------------

// 0 clears the slot; a non-zero code is kept only when the slot is clear, so
// the first failure after a clear is the one reported.
void QRT_CPR_SetErrorInfo(int32_t code);
// The code in the slot; the text out, when given, receives an empty string.
int32_t QRT_GetErrorInfo(const char** text);

// ---- callback table -------------------------------------------------------

struct _QRT_CALLBACK_FUNC {
  void* (*allocate)(int32_t count, int32_t size);
  void (*free)(void* block);
  void* (*get_resource)(void* user, uint32_t* size, uint32_t id, int32_t kind);
  void (*free_resource)(void* user, void* data);
  void* user;
  void* (*copy_memory)(void* destination, const void* source, uint32_t length);
  void* (*fill_memory)(void* destination, int32_t value, uint64_t length);
  int32_t (*compare_memory)(const void* a, const void* b, uint32_t length);
  char* (*copy_string)(char* destination, const char* source);
  int32_t (*compare_strings)(const char* a, const char* b);
  int32_t (*compare_strings_n)(const char* a, const char* b, int32_t n);
  int32_t (*string_length)(const char* text);
  int32_t (*string_to_integer)(const char* text);
};

// The utilities the module controller puts into the table (entries 5 to 12).
void* QRT_Memcpy(void* destination, const void* source, uint32_t length);
void* QRT_Memset(void* destination, int32_t value, uint64_t length);
int32_t QRT_Memcmp(const void* a, const void* b, uint32_t length);
char* QRT_Strcpy(char* destination, const char* source);
int32_t QRT_Strcmp(const char* a, const char* b);
int32_t QRT_Strncmp(const char* a, const char* b, int32_t n);
int32_t QRT_Strlen(const char* text);
int32_t QRT_Atoi(const char* text);
void* QRT_Calloc(int32_t count, int32_t size);
void QRT_Free(void* block);

// ---- colour manager -------------------------------------------------------

struct ClrMgrRow {
  int32_t count;
  int32_t codes[32];
};

// The output colours of a print mode with their dot sizes and dither-off
// positions, the real output, halftone and LUT colour orders and the colour
// I/O format. Built and queried by the engine's colour manager
// (sdk/halftone/engine/clr_mgr.h); the queries below are those the resource
// readers use.
struct ClrMgr {
  const ClrMgrRow* outputTable;
  int32_t outputDotNum[32];
  int32_t outputDthOffOrder[32];
  int32_t realOutputColorNum;
  int32_t realOutputColorCode[32];
  int32_t halftoneColorNum;
  int32_t halftoneColorCode[32];
  const ClrMgrRow* lutTable;
  int32_t colorIOFormat;
};

int32_t Cgr_GetOutputColorNum(const ClrMgr* manager);
int32_t Cgr_GetOutputColorCode(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetOutputColorOrder(const ClrMgr* manager, int32_t code);
int32_t Cgr_GetOutputDotNum(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetOutputDthOffOrder(const ClrMgr* manager, int32_t index);
int32_t Cgr_GetOutputColorOrderByDthOff(const ClrMgr* manager, int32_t order);
int32_t Cgr_GetColorIOFormat(const ClrMgr* manager);

// ---- little-endian readers and intents ------------------------------------

uint16_t CPR_LeToUint16(const void* at);
int16_t CPR_LeToInt16(const void* at);
uint32_t CPR_LeToUint32(const void* at);
int32_t CPR_LeToInt32(const void* at);
// 1 for the black-and-white photo intents 7 and 24.
int32_t CPR_IsIntentMNVL(int32_t intent);
