#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace dtf {

inline constexpr std::string_view kDiagnosticTruncatedMarker = "...[truncated]";

// Makes arbitrary bytes safe for logs and reports: invalid UTF-8 is replaced
// visibly and the text is cut to `max_bytes` input bytes without splitting a
// character. The note and marker come on top of the budget.
std::string diagnostic_utf8_text(std::string_view text,
                                 std::size_t max_bytes = std::numeric_limits<std::size_t>::max(),
                                 std::string_view marker = kDiagnosticTruncatedMarker);

// Outside text (file names, error texts that quote them) made safe to put
// into one log line: as diagnostic_utf8_text, with every backslash doubled
// and every control byte written as \n, \r, \t or \xNN, so a name can
// never end a line early or forge the next one.
std::string log_line_text(std::string_view text);

// Length of the valid UTF-8 sequence starting at text[pos], or 0 when the
// byte there does not start one (RFC 3629: no overlongs, no surrogates,
// nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

}  // namespace dtf
