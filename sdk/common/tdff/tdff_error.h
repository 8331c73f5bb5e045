#pragma once

// Result codes of the TDFF container library. Every public operation returns
// one; failures inside travel as TdffException and never leave the library.

#include <cstdint>
#include <new>
#include <stdexcept>

using TDFF_ERR_CODE = uint32_t;

constexpr TDFF_ERR_CODE TDFF_ERR_NONE = 0;
constexpr TDFF_ERR_CODE TDFF_ERR_FILE = 0x1000;               // positioning in a file failed
constexpr TDFF_ERR_CODE TDFF_ERR_FILE_OPEN = 0x1100;          // file not openable, or not open
constexpr TDFF_ERR_CODE TDFF_ERR_FILE_READ = 0x1200;          // reading failed, or a wrong signature
constexpr TDFF_ERR_CODE TDFF_ERR_FILE_WRITE = 0x1300;         // writing failed
constexpr TDFF_ERR_CODE TDFF_ERR_ALLOC_MEM = 0x2000;          // memory or an object not obtained
constexpr TDFF_ERR_CODE TDFF_ERR_MEMORY_ACCESS = 0x2001;      // outside a memory source
constexpr TDFF_ERR_CODE TDFF_ERR_PARAM = 0x3000;              // missing or invalid argument or type
constexpr TDFF_ERR_CODE TDFF_ERR_INSUFFICENT_BUFFER = 0x3100; // caller's buffer missing or too small
constexpr TDFF_ERR_CODE TDFF_ERR_NOTSUPPORT = 0x3200;         // not present, not offered, not loaded
constexpr TDFF_ERR_CODE TDFF_ERR_UNKNOWN = 0xFFFF;            // inconsistent state, anything unexpected

// The code's name, as the carrying exception holds it; "TDFF_ERR_UNKNOWN" for
// a code that has none.
const char* TdffErrorName(uint32_t code);

class TdffException : public std::domain_error {
 public:
  explicit TdffException(uint32_t code) : std::domain_error(TdffErrorName(code)), m_code(code) {}
  uint32_t GetCode() const { return m_code; }

 private:
  uint32_t m_code;
};

// Runs one public operation: its code, or the code of what it raised.
template <typename Operation>
uint32_t TdffGuard(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const TdffException& e) {
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    return TDFF_ERR_ALLOC_MEM;
  } catch (...) {
    return TDFF_ERR_UNKNOWN;
  }
}
