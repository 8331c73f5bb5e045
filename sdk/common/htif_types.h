#ifndef ZUVRA_SDK_COMMON_HTIF_TYPES_H
#define ZUVRA_SDK_COMMON_HTIF_TYPES_H

/* The blocks that cross the halftone library's HTIF_* interface: the
 * initialisation block, the input of one band, the output of one band and
 * the termination block. The plug-in fills the first two and reads the
 * third; the library owns their meaning. Natural C layout. */

#include "sdk/common/tvhd_page.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Get-value callback: (user value, parameter id, out values, out element
 * size, out type) -> value count, 0 when the parameter has none. */
typedef int (*HT_GET_VALUE_FUNC)(void* user, int id, void** values, int* size, int* type);
/* Set-value callback: (user value, parameter id, values, count) -> the count
 * on success, 0 on failure. */
typedef int (*HT_SET_VALUE_FUNC)(void* user, int id, void* values, int count);

typedef struct tagHT_INIT_PARAM_ST {
  void* get_value_user;
  HT_GET_VALUE_FUNC get_value_func;
  int reserved_values[6]; /* written 0, -1, -1, -1, -1, 0 */
  int image_num;
  int conv_num;
  struct tagTVHD_BASE_INFO* base_info;
  struct tagTVHD_IMAGE_INFO* image_info;
  struct tagTVHD_CONVERT_INFO* convert_info;
  int ht_conv_index;
  int ccc_num;
  struct tagTVHD_COLOR_CONVERT_CH_INFO* ccc_info;
  int ht_input_img_is_white;
  int cmm_subtype_proper;
  void* text_buffer; /* not read by the library */
  void* log;
  int ht_mode;
  int ht_stacked;
  int reserved_modes[2];
  void* set_value_user;
  HT_SET_VALUE_FUNC set_value_func;
  int ctrl_value;
  int customizer_pass;
  int customizer_from;
  signed char stacked_use_slut;
  signed char stacked_use_normal;
  int mask_image_max;
  int* reload_flag;
  void* page_extra;
  signed char force_x_channel;
} HT_INIT_PARAM_ST;

/* One colour-control or mask plane handed with a band. */
typedef struct tagHT_PLANE_RECORD {
  unsigned char** pp_data;
  int bytes_per_line;
  int reserved;
} HT_PLANE_RECORD;

#define HT_INPUT_PLANE_MAX 20
#define HT_LINE_POINTER_MAX 40

typedef struct tagHT_DO_PARAM_ST {
  unsigned char* inputData[HT_INPUT_PLANE_MAX];
  int inputChNum;
  int bpl;
  int h_data_size;
  int reserved_a;
  unsigned char* intentData;
  int intentBpl;
  int intentBpp;
  int width;
  int height;
  int xOffset;
  int yOffset;
  int yExpand; /* percent; 100 = none */
  int clipRect[4];
  int reserved_b;
  int ccc_yOffset;
  HT_PLANE_RECORD* cccData;
  unsigned char* stackedInputBuffer;
  int stackedInputBufferSize;
  unsigned char* stackedCCCBuffer;
  int stackedCCCBufferSize;
  unsigned char* stackedIntentBuffer;
  int stackedIntentBufferSize;
  unsigned char* inputLines[HT_LINE_POINTER_MAX];
  unsigned char* intentLines[2];
  unsigned char** cccLines;
  unsigned char reserved_c[172];
  int unprocessedLines;
  int reserved_d;
  int drainFlag;
  unsigned char reserved_e[8];
  int maskYOffset;
  int maskNum;
  HT_PLANE_RECORD* maskData;
} HT_DO_PARAM_ST;

typedef struct tagHT_DO_OUTPUT_ST {
  unsigned char* outputData;
  int bufferHeight;
  int outputLineNum;
  int outputHeadNum;
  int outputLineSize; /* bytes of one line over all inks */
  int vPos;
  int inkNum;
  int inkCode[TVHD_INK_NUM_MAX];
  int inkOffset; /* bytes between the planes of two inks */
  unsigned char** lines;
} HT_DO_OUTPUT_ST;

typedef struct tagHT_TERM_PARAM_ST {
  int reserved;
} HT_TERM_PARAM_ST;

#ifdef __cplusplus
}
#endif

#endif
