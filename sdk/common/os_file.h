#pragma once

// Portable file object and file-system queries through which every SDK file
// (resources, ini files, logs, dumps) is opened.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Open-mode codes: the mode text each one stands for.
enum : int8_t {
  OS_FILE_MODE_R = 1,
  OS_FILE_MODE_W = 2,
  OS_FILE_MODE_R_PLUS = 3,
  OS_FILE_MODE_W_PLUS = 4,
  OS_FILE_MODE_A_PLUS = 5,
  OS_FILE_MODE_RB = 6,
  OS_FILE_MODE_WB = 7,
  OS_FILE_MODE_RB_PLUS = 8,
  OS_FILE_MODE_WB_PLUS = 9,
  OS_FILE_MODE_AB_PLUS = 10,
  OS_FILE_MODE_RT = 11,
  OS_FILE_MODE_WT = 12,
  OS_FILE_MODE_RT_PLUS = 13,
  OS_FILE_MODE_WT_PLUS = 14,
  OS_FILE_MODE_AT_PLUS = 15,
};

// A buffered file opened by open-mode code. Every open refuses a symbolic link
// as the last path component and anything but a regular file, and a file that
// a mode creates is created exclusively: a log or dump name that someone else
// placed in advance is never followed into another file.
class COSFile {
 public:
  COSFile();
  // The path is referenced, not copied: the caller keeps it alive.
  COSFile(const char* path, int8_t mode);
  ~COSFile();
  COSFile(const COSFile&) = delete;
  COSFile& operator=(const COSFile&) = delete;

  // 1 opened, 0 failed.
  int Open();
  int Open(const char* path, int8_t mode);
  void Close();
  int IsOpen() const;

  size_t Read(void* buffer, size_t length);
  size_t Write(const void* buffer, size_t length);
  // Writes the text whatever the mode; the second argument is not read.
  int FilePuts(const char* text, int unused = 0);
  // Position, -1 when closed.
  long Tell() const;
  // 0, or the C library's failure value; -1 when closed.
  int Seek(long offset, int origin);

  // The length of the file in bytes, kept to 32 bits; 0 for a null path or a
  // file that cannot be opened.
  static uint32_t GetLength(const char* path);

 private:
  FILE* m_stream = nullptr;
  int8_t m_mode = OS_FILE_MODE_R;
  const char* m_path = nullptr;
};

// 1 regular file, 2 folder, 0 anything else or missing.
int CheckFileAndFolder(const char* path);
bool IsFile(const char* path);
bool IsFolder(const char* path);

// A folder that only this user can reach: a real folder (not a symbolic
// link), owned by the effective user, with no permission for group or others.
bool IsPrivateFolder(const char* path);
// A regular file (not a symbolic link) owned by the effective user that
// nobody else may write.
bool IsPrivateFile(const char* path);
