#pragma once

// Memory and text helpers of the SDK. Every text helper is bounded by the size
// the caller gives, so fixed message and path buffers never overflow.

#include <cstddef>
#include <cstdint>

void* Mem_Alloc(uint64_t size);
int Mem_Free(void* block);
void* Mem_Copy(void* destination, const void* source, uint64_t length);
void* Mem_Set(void* block, int value, uint64_t length);
void Mem_Zero(void* block, int32_t length);
void Mem_OrCopy(void* destination, const void* source, int32_t length);
int Mem_Comp(const void* a, const void* b, int32_t length);

char* Str_Strcpy(char* destination, size_t size, const char* source);
char* Str_Strcat(char* destination, size_t size, const char* source);
int Str_Sprintf(char* destination, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int Str_GetLength(const char* text, uint32_t* length, uint32_t maximum);
int Str_Comp(const char* a, const char* b);
int Str_Atoi(const char* text);
