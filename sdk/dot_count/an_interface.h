#ifndef ZUVRA_SDK_AN_INTERFACE_H
#define ZUVRA_SDK_AN_INTERFACE_H

/* The dot-count library's C interface (libtvan024 for the 54-series plug-in,
 * libtvan019 for the 51-series one). Every call returns 0 on success, 1 for
 * a resource fault, 2 for a bad argument, 4 for a call the instance's state
 * does not allow and 0xFFFFFFFF for anything else. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Omvela Omvela;
typedef uint32_t AnParamId;

#define ANIDS32_AN_VERSION 0x01010001u
#define ANIDS32_AN_PARAM_RESET 0x01010002u
#define ANIDS32_AN_INK_ORDER 0x01010003u
#define ANIDS32_AN_INK_AMOUNT 0x01010004u
#define ANIDS32_AN_PRINT_UNIT 0x01010005u
#define ANIDS32_AN_PRINT_RESOLUTION_X 0x01010006u
#define ANIDS32_AN_PRINT_RESOLUTION_Y 0x01010007u
#define ANIDS32_AN_PRINT_PASS 0x01010008u
#define ANIDS32_AN_PRINT_VSD 0x01010009u
#define ANIDS32_AN_SOURCE_RESOLUTION_X 0x0101000Au
#define ANIDS32_AN_SOURCE_RESOLUTION_Y 0x0101000Bu
#define ANIDS32_AN_IMAGE_SIZE_X 0x0101000Cu
#define ANIDS32_AN_IMAGE_SIZE_Y 0x0101000Du
#define ANIDS32_AN_SPECIAL_PRINT_MODE 0x0101000Eu
#define ANIDS32_AN_CRS_RATE 0x0101000Fu
#define ANIDS32_AN_PRINT_BI_DIRECTION 0x01010010u
#define ANIDS32_AN_PRINT_EDGE_QUALITY 0x01010011u
#define ANIDS32_AN_LOWEST_VERSION 0x01010012u
#define ANIDS32_AN_CALC_TYPE 0x01010013u
#define ANIDS32_RSC_INK_ORDER 0x02010002u
#define ANIDS32_RSC_NOZZLE_NUM 0x02010003u
#define ANIDS32_RSC_DOT_CODES 0x02010004u
#define ANIDS32_RSC_VSD_LIST 0x02010005u
#define ANIDS32_RSC_FL_CODES 0x02010007u
#define ANIDS32_RSC_PERIOD_FL_SEG 0x02010008u
#define ANIDS32_RSC_START_FL_SEG 0x02010009u
#define ANIDS32_RSC_INTERVAL_FL_SEG 0x0201000Au
#define ANIDS32_RSC_NVT_FL_SEG 0x0201000Bu
#define ANIDS32_RSC_START_FL_NUM 0x0201000Cu
#define ANIDS32_RSC_INTERVAL_FL_NUM 0x0201000Du
#define ANIDS32_RSC_NVT_FL_NUM 0x0201000Eu
#define ANIDS32_RSC_UNIT_LIST 0x0201000Fu
#define ANIDS32_RSC_PRT_RES_Y 0x02010011u
#define ANIDS32_RSC_CR_SPEED_GROUP 0x02010012u
#define ANIDS32_RSC_BAND_PASS_NUM 0x02010013u
#define ANIDS32_RSC_FEED_DOTS 0x02010014u
#define ANIDS32_RSC_CRS_RATE_LIST 0x02010015u
#define ANIDS32_RSC_SPECIAL_MODE_LIST 0x02010016u
#define ANIDS32_RSC_CR_SPEED_GROUP_LIST 0x02010018u
#define ANIDS32_RSC_PRT_RES_Y_ALT 0x0201001Au
#define ANIDS32_RSC_UNIT_VSD 0x0201001Bu
#define ANIDS32_RSC_REPEAT_NUM 0x0201001Cu
#define ANIDS32_RSC_NOZZLE_NUMS 0x0201001Du
#define ANIDS32_RSC_VSD_PERIOD_FL_SEG 0x0201001Eu
#define ANIDS32_RSC_VSD_INTERVAL_FL_SEG 0x0201001Fu
#define ANIDS32_RSC_INK_GRAVITY 0x02060001u
#define ANIDS32_RSC_REPEAT_GAP 0x02060002u
#define ANIDS32_RSC_CR_MARGIN 0x02060003u
#define ANIDS32_RSC_DOT_WEIGHT 0x02060004u
#define ANIDS32_RSC_PERIOD_FL_INTERVAL 0x02060005u
#define ANIDS32_RSC_PASS_TIME 0x02060006u
#define ANIDS32_RSC_PRINT_COEF 0x02060007u
#define ANIDS32_RSC_CR_SPEED 0x02060008u
#define ANIDS32_RSC_DOT_FACTOR 0x02060009u
#define ANIDS32_RSC_CR_EDGE_LEN 0x0206000Au
#define ANIDS32_RSC_TURN_TIME_A 0x0206000Bu
#define ANIDS32_RSC_TURN_TIME_B 0x0206000Cu
#define ANIDS32_RSC_UNIT_TURN_TIME 0x0206000Du
#define ANIDS32_RSC_BAND_PASS_NUM_F 0x0206000Eu
#define ANIDS32_RSC_UNIT_DOT_FACTOR 0x0206000Fu

uint32_t AnCreateInstance(Omvela** instance, const char* resource_path);
uint32_t AnDeleteInstance(Omvela* instance);
uint32_t AnStartJob(Omvela* instance);
uint32_t AnEndJob(Omvela* instance);
uint32_t AnStartPage(Omvela* instance);
uint32_t AnEndPage(Omvela* instance);
uint32_t AnSetValue(Omvela* instance, AnParamId id, const void* values, int count);
uint32_t AnGetValue(Omvela* instance, AnParamId id, void* buffer, int* count);
/* counts: three per ink of ANIDS32_AN_INK_ORDER, largest drop first. */
uint32_t AnAddDotCount(Omvela* instance, int ink_count, const uint64_t* counts);
uint32_t AnStartRepeatMode(Omvela* instance);
uint32_t AnEndRepeatMode(Omvela* instance);

#ifdef __cplusplus
}
#endif

#endif
