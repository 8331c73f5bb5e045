// The 4-D under-white kernels (8-bit ink quantities), generated from the list.

#include "sdk/halftone/kernels/kernel_walks.h"

HTK_FOR_EACH_KERNEL_IN(4D_8B_UW, HTK_DEFINE_KERNEL)
