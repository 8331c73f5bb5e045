#include "sdk/halftone/kernels/lut_double_gamma.h"

#include "sdk/halftone/resources/gamma/double_gamma.h"

int32_t Dcl_CreateDoubleGammaTables(uint32_t* decode, uint32_t* encode, int32_t gamma0, int32_t gamma255) {
  if (gamma0 <= 0) return kDcErrGamma0;
  if (gamma255 <= 0) return kDcErrGamma255;
  if (GetDbgDecTable(decode, gamma0, gamma255) != 0 || GetDbgEncTable(encode, gamma0, gamma255) != 0) {
    return kDcErrGamma0;
  }
  return 0;
}
