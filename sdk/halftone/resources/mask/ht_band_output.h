#ifndef ZUVRA_SDK_HALFTONE_HT_BAND_OUTPUT_H
#define ZUVRA_SDK_HALFTONE_HT_BAND_OUTPUT_H

/* The records of one halftoned band that the ink mask works on: the band
 * output the library hands back to the plug-in, an ink-mask rule (the values
 * of parameter 1655, four per rule) and an entry of the mask-image list. */

#include "sdk/common/tvhd_page.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HT_DO_OUTPUT_ST {
  unsigned char* outputData;  /* the caller's dot or ink buffer */
  int bufferHeight;           /* lines per ink block; 0 means 2 */
  int outputLineNum;          /* lines produced */
  int outputHeadNum;          /* always 1 */
  int outputLineSize;         /* bytes of one produced line over all inks */
  int vPos;                   /* page line of the first produced line */
  int inkNum;
  int inkCode[20];
  int inkOffset;              /* bytes from one ink block to the next */
  unsigned char* outputLines[40];
} HT_DO_OUTPUT_ST;

typedef struct tagTVHD_INK_MASK_INFO {
  int mask_image_index;
  int conv_index;
  int ink_code;
  int mask_bits;
} TVHD_INK_MASK_INFO;

typedef struct HT_MASK_IMAGE_ST {
  int image_index;
  const struct tagTVHD_IMAGE_INFO* image;
} HT_MASK_IMAGE_ST;

#ifdef __cplusplus
}
#endif

#endif
