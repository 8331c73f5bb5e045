// The 4-D kernels that write 8-bit ink quantities (plain and user LUT), generated from the list.

#include "sdk/halftone/kernels/kernel_walks.h"

HTK_FOR_EACH_KERNEL_IN(4D_8B, HTK_DEFINE_KERNEL)
