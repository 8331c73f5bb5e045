#pragma once

// Versions of source files: proof that a file is still exactly the version
// that was read or recorded.

#include <cstdio>
#include <string>

namespace dtf {

// The read generation of an open file: its identity and version
// ("posix-v1:" device ":" inode ":" size ":" modification seconds ":"
// nanoseconds ":" status-change seconds ":" nanoseconds, lowercase
// hexadecimal) from one status query of the stream's descriptor, so a reader
// can notice that the path was replaced or rewritten while it read.
// Generations are compared as exact texts. The output is cleared first and
// set only on success.
bool capture_open_source_read_generation(std::FILE* stream, std::string& generation, std::string* error = nullptr);

}  // namespace dtf
