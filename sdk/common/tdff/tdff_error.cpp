#include "sdk/common/tdff/tdff_error.h"

const char* TdffErrorName(uint32_t code) {
  switch (code) {
    case TDFF_ERR_FILE:
      return "TDFF_ERR_FILE";
    case TDFF_ERR_FILE_OPEN:
      return "TDFF_ERR_FILE_OPEN";
    case TDFF_ERR_FILE_READ:
      return "TDFF_ERR_FILE_READ";
    case TDFF_ERR_FILE_WRITE:
      return "TDFF_ERR_FILE_WRITE";
    case TDFF_ERR_ALLOC_MEM:
      return "TDFF_ERR_ALLOC_MEM";
    case TDFF_ERR_MEMORY_ACCESS:
      return "TDFF_ERR_MEMORY_ACCESS";
    case TDFF_ERR_PARAM:
      return "TDFF_ERR_PARAM";
    case TDFF_ERR_INSUFFICENT_BUFFER:
      return "TDFF_ERR_INSUFFICENT_BUFFER";
    case TDFF_ERR_NOTSUPPORT:
      return "TDFF_ERR_NOTSUPPORT";
    default:
      return "TDFF_ERR_UNKNOWN";
  }
}
