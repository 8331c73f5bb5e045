#ifndef ZUVRA_SDK_COMMON_TVHD_PAGE_H
#define ZUVRA_SDK_COMMON_TVHD_PAGE_H

/* The page and band structures of the head-driver plug-in's C interface, in
 * the natural C layout: int fields are 32-bit signed, pointers 64-bit. The
 * caller owns every structure and array; the SDK copies what it keeps.
 * Shared by the plug-in and by the debug log, which dumps them. */

#ifdef __cplusplus
extern "C" {
#endif

#define TVHD_INK_NUM_MAX 20

typedef struct tagTVHD_OUT_GROUP_INFO {
  int out_ink_num;
  int* p_out_ink_code;
  int use_conv_num;
  int* p_use_conv_index;
} TVHD_OUT_GROUP_INFO;

typedef struct tagTVHD_COLOR_CONVERT_CH_INFO {
  int image_index;
  int color_conv_index_value_num;
  int* p_conv_info_index;
  int* p_color_conv_ch_value;
} TVHD_COLOR_CONVERT_CH_INFO;

typedef struct tagTVHD_BASE_INFO {
  int paper_size_id;
  int paper_size_x;
  int paper_size_y;
  int out_group_info_num;
  struct tagTVHD_OUT_GROUP_INFO* p_out_group_info;
  int color_conv_ch_info_num;
  struct tagTVHD_COLOR_CONVERT_CH_INFO* p_color_conv_ch_info;
} TVHD_BASE_INFO;

typedef struct tagTVHD_IMAGE_INFO {
  int image_res_x;
  int image_res_y;
  int image_size_x;
  int image_size_y;
  int data_type;
  int data_ch_num;
  int* p_data_ch_code;
  int bytes_for_next_pixel;
} TVHD_IMAGE_INFO;

typedef struct tagTVHD_CUSTOM_PARAM {
  int param_id;
  int num;
  void* the_value;
} TVHD_CUSTOM_PARAM;

typedef struct tagTVHD_CONVERT_INFO {
  int image_index;
  int out_ink_num;
  int* p_out_ink_code;
  int color_reproduction;
  int custom_param_num;
  struct tagTVHD_CUSTOM_PARAM* p_custom_param;
} TVHD_CONVERT_INFO;

typedef struct tagTVHD_RECT {
  int left;
  int top;
  int right;
  int bottom;
} TVHD_RECT;

typedef struct tagTVHD_AREA_INFO {
  struct tagTVHD_RECT band_rect;
  struct tagTVHD_RECT clip_rect;
} TVHD_AREA_INFO;

typedef struct tagTVHD_BANDBMP_INFO {
  unsigned char* p_bits;
  int bytes_for_next_line;
  int area_info_index;
} TVHD_BANDBMP_INFO;

typedef struct tagTVHD_BANDBMP_INFO_2 {
  unsigned char** pp_bits;
  int bytes_for_next_line;
  int area_info_index;
} TVHD_BANDBMP_INFO_2;

#ifdef __cplusplus
}
#endif

#endif
