// The 4-D kernels that write 16-bit ink quantities, generated from the list.

#include "sdk/halftone/kernels/kernel_walks.h"

HTK_FOR_EACH_KERNEL_IN(4D_16B, HTK_DEFINE_KERNEL)
