#pragma once

// The process arguments in the wide form the runtime's command line uses,
// without losing any byte. Linux paths are bytes, not text: a file name in
// Latin-1 is not valid UTF-8, yet it names a file the operator means. Each
// byte that does not belong to a valid UTF-8 sequence is carried as one
// lone low surrogate (U+DC80 to U+DCFF), which valid UTF-8 can never
// produce, so the way back restores exactly the bytes that came in.

#include <string>

namespace dtf::gui::runtime {

// One argument (null counts as empty) in wide form; valid UTF-8 gives the
// same text as dtf::utf8_to_wide_strict.
std::wstring widen_process_argument(const char* argument);

// The bytes of an argument widened above (a path value, for example).
// Valid UTF-16 comes back as UTF-8 and escaped bytes as themselves; a lone
// surrogate of any other kind gives the empty string.
std::string process_argument_bytes(const std::wstring& argument);

}  // namespace dtf::gui::runtime
