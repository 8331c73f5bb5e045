#pragma once

// Replacing a file's contents so that a failure part-way never costs the
// previous file: the bytes go to a new file beside the target, are flushed
// and closed with every step checked, and only then is the new file renamed
// over the target. A reader, or a crash, sees the old file or the new one.

#include <cstdint>

enum : int32_t {
  FILE_REPLACE_OK = 0,
  FILE_REPLACE_OPEN = 1,   // no temporary file could be created beside the target
  FILE_REPLACE_WRITE = 2,  // writing, flushing, closing or renaming failed
};

// Keeps the target's permission bits when it exists; a new file gets the
// default mode under the process's umask. The temporary file is removed on
// every failure, and the target is left as it was.
int32_t ReplaceFileContents(const char* path, const void* bytes, uint64_t length);
