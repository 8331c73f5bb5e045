#pragma once

// Base64 with the RFC 4648 alphabet and "=" padding, for binary data kept
// inside text documents.

#include <string>
#include <string_view>

namespace dtf {

std::string base64_encode(std::string_view bytes);
// Strict decoding: white space anywhere is ignored; otherwise only whole
// groups of four alphabet characters, with "xxx=" or "xx==" as the last.
// False with a sentence in `reason`.
bool base64_decode(std::string_view text, std::string& bytes, std::string& reason);

}  // namespace dtf
