#pragma once

// The result space shared by the SDK libraries: 32-bit codes, 0 for success,
// the top byte the class of the failure, the next byte the component that
// reports it, the low 16 bits a detail number.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

constexpr int32_t TVHD_OK = 0;
constexpr int32_t TVHD_ERR_NOT_ALLOWED = 0x01000000;       // call not allowed in this state
constexpr int32_t TVHD_ERR_BUFFER = 0x02000000;            // buffer missing or too small
constexpr int32_t TVHD_ERR_PARAM_OUTRANGE = 0x03000000;    // value out of range, count mismatch
constexpr int32_t TVHD_ERR_PARAM_NOT_SUPPORT = 0x04000000; // missing value, not supported
constexpr int32_t TVHD_ERR_RESOURCE_PARAM = 0x05000000;    // bad parameter description in a resource
constexpr int32_t TVHD_ERR_FILE_OPEN = 0x06000000;         // file missing or not openable
constexpr int32_t TVHD_ERR_FILE = 0x07000000;              // bad or empty file or module
constexpr int32_t TVHD_ERR_MEMORY = 0x09000000;            // memory exhausted
constexpr int32_t TVHD_ERR_PARAM = 0x0A000000;             // bad or missing argument
constexpr int32_t TVHD_ERR_DATA = 0x0C000000;               // resource or data error, empty ink set
constexpr int32_t TVHD_ERR_DUMP = 0x0D000000;              // debug dump or spooler refused
constexpr int32_t TVHD_ERR_UNKNOWN = 0x7F000000;           // internal error or missing object

// Components named in the second byte.
constexpr int32_t TVHD_STAGE_HALFTONE = 0x00100000;
constexpr int32_t TVHD_STAGE_PRINT_DATA = 0x00200000;
constexpr int32_t TVHD_STAGE_COMMAND = 0x00400000;
constexpr int32_t TVHD_STAGE_PRINT_MODE = 0x00600000;
constexpr int32_t TVHD_STAGE_INK_ESTIMATE = 0x00C00000;

constexpr int32_t TvhdClass(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) & 0xFF000000u); }

// Carries a result code through the SDK classes; caught at the edge of every
// operation, so it never crosses a library boundary.
class TvhdException : public std::domain_error {
 public:
  TvhdException(const char* name, int32_t code) : std::domain_error(name), m_code(code) {}
  int32_t GetCode() const { return m_code; }

 private:
  int32_t m_code;
};

// Runs `operation` (returning a result code) so that nothing it throws gets
// out: a carried code is returned, exhausted memory and anything else
// become their classes.
template <typename Operation>
int32_t TvhdGuarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const TvhdException& e) {
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  } catch (...) {
    return TVHD_ERR_UNKNOWN;
  }
}
