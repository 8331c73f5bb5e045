// The empty kernels of the function tables: the reduction column of the user
// and white-print tables. A band given to them is accepted and nothing is
// written, not even the writing area.

#include "sdk/halftone/kernels/kernel_api.h"

extern "C" void Cnv_ColorConvertDummy(HTK_KERNEL_PARAMETERS) {
  (void)lutAreas, (void)variantData, (void)interm, (void)randNum, (void)pixelOffset, (void)sampleSize;
  (void)scaleMode, (void)inputLines, (void)intentLines, (void)intentStep, (void)startPixel, (void)endPixel;
}

extern "C" void Cnv_ColorConvertDummyWp(HTK_KERNEL_PARAMETERS) {
  Cnv_ColorConvertDummy(lutAreas, variantData, interm, randNum, pixelOffset, sampleSize, scaleMode, inputLines,
                        intentLines, intentStep, startPixel, endPixel);
}
