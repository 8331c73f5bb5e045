/* A C11 program that drives the head-driver plug-in the way the program
 * does: it loads the library with dlopen, binds the TVHD_ functions by name
 * and runs one job of one page in two bands, checking the state machine's
 * answers to calls made out of order and the printer bytes delivered.
 *
 * Usage: tvhd_driver <plug-in library> <modules.ini> <print mode>
 * Exit 0 when every check held; otherwise a message on stderr. */

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/head_driver/tvhd_interface.h"

typedef struct {
  unsigned char bytes[4096];
  int length;
  int blocks;
} Output;

static int take(void* context, signed char* data, int length) {
  Output* out = (Output*)context;
  if (length < 0 || out->length + length > (int)sizeof(out->bytes)) return 0;
  memcpy(out->bytes + out->length, data, (size_t)length);
  out->length += length;
  out->blocks += 1;
  return 1;
}

static int failures = 0;

static void expect(const char* what, int got, int wanted) {
  if (got != wanted) {
    fprintf(stderr, "%s: got 0x%08X, wanted 0x%08X\n", what, (unsigned)got, (unsigned)wanted);
    failures += 1;
  }
}

static int contains(const Output* out, const unsigned char* bytes, int length) {
  for (int i = 0; i + length <= out->length; ++i) {
    if (memcmp(out->bytes + i, bytes, (size_t)length) == 0) return 1;
  }
  return 0;
}

/* POSIX hands entry points out as object pointers; they are copied into
 * function pointers without a cast that ISO C leaves undefined. */
#define BIND(name)  \
  name##_t name;    \
  do {              \
    void* entry = dlsym(library, #name); \
    memcpy(&name, &entry, sizeof(entry)); \
  } while (0)

typedef int (*TVHD_CreateInstance2_t)(void**, char*, int, void*, void*);
typedef int (*TVHD_DeleteInstance_t)(void*);
typedef int (*TVHD_StartJob_t)(void*);
typedef int (*TVHD_EndJob_t)(void*);
typedef int (*TVHD_StartPage_t)(void*, TVHD_BASE_INFO*, int, TVHD_IMAGE_INFO*, int, TVHD_CONVERT_INFO*);
typedef int (*TVHD_EndPage_t)(void*, int);
typedef int (*TVHD_BandOut2_t)(void*, int, TVHD_AREA_INFO*, int, TVHD_BANDBMP_INFO_2*, unsigned int);
typedef int (*TVHD_GetValue_t)(void*, TVHD_PARAM_ID, void*, int*);
typedef int (*TVHD_SetValue_t)(void*, TVHD_PARAM_ID, void*, int);
typedef int (*TVHD_EnumPmIndex_t)(void*, int*, int*);
typedef int (*TVHD_GetErrDetails_t)(void*, int*, int*, char**);

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: tvhd_driver <plug-in library> <modules.ini> <print mode>\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  BIND(TVHD_CreateInstance2);
  BIND(TVHD_DeleteInstance);
  BIND(TVHD_StartJob);
  BIND(TVHD_EndJob);
  BIND(TVHD_StartPage);
  BIND(TVHD_EndPage);
  BIND(TVHD_BandOut2);
  BIND(TVHD_GetValue);
  BIND(TVHD_SetValue);
  BIND(TVHD_EnumPmIndex);
  BIND(TVHD_GetErrDetails);
  if (!TVHD_CreateInstance2 || !TVHD_DeleteInstance || !TVHD_StartJob || !TVHD_EndJob || !TVHD_StartPage ||
      !TVHD_EndPage || !TVHD_BandOut2 || !TVHD_GetValue || !TVHD_SetValue || !TVHD_EnumPmIndex ||
      !TVHD_GetErrDetails) {
    fprintf(stderr, "an entry point is missing\n");
    return 2;
  }

  static Output out;
  void* handle = NULL;
  TVHD_SPOOL_FUNC callback = take;
  void* spool_func = NULL;
  memcpy(&spool_func, &callback, sizeof(spool_func));
  expect("CreateInstance2", TVHD_CreateInstance2(&handle, argv[2], TVHD_SPOOL_DATA, spool_func, &out), 0);
  if (handle == NULL) return 1;

  /* The values the program relies on. */
  int value = 0;
  int count = 1;
  expect("GetValue(107)", TVHD_GetValue(handle, 107, &value, &count), 0);
  expect("interface version", value, 300);
  int modes[8];
  count = 8;
  expect("EnumPmIndex", TVHD_EnumPmIndex(handle, modes, &count), 0);
  if (count < 1) {
    fprintf(stderr, "no print mode is available\n");
    failures += 1;
  }
  value = atoi(argv[3]);
  expect("SetValue(102)", TVHD_SetValue(handle, 102, &value, 1), 0);

  /* The page: one CMYK image of 64 x 32 pixels in two bands of 16 lines. */
  int cmyk = 51;
  int inks[4] = {200, 201, 202, 203};
  TVHD_BASE_INFO base = {0, 100, 100, 0, NULL, 0, NULL};
  TVHD_IMAGE_INFO image = {720, 1440, 64, 32, 2, 1, &cmyk, 1};
  TVHD_CONVERT_INFO convert = {0, 4, inks, 1, 0, NULL};
  static unsigned char planes[4][64 * 16];
  memset(planes, 200, sizeof(planes));
  unsigned char* pointers[4] = {planes[0], planes[1], planes[2], planes[3]};
  TVHD_AREA_INFO area = {{0, 0, 64, 16}, {-1, -1, -1, -1}};
  TVHD_BANDBMP_INFO_2 bitmap = {pointers, 64, 0};

  expect("BandOut2 before the job", TVHD_BandOut2(handle, 1, &area, 1, &bitmap, 0), TVHD_RESULT_NOT_ALLOWED);
  expect("EndJob before the job", TVHD_EndJob(handle), TVHD_RESULT_NOT_ALLOWED);
  expect("StartJob", TVHD_StartJob(handle), 0);
  expect("EndPage without a page", TVHD_EndPage(handle, 1), TVHD_RESULT_NOT_ALLOWED);
  expect("BandOut2 without a page", TVHD_BandOut2(handle, 1, &area, 1, &bitmap, 0), TVHD_RESULT_NOT_ALLOWED);
  expect("StartPage", TVHD_StartPage(handle, &base, 1, &image, 1, &convert), 0);
  /* The paper the parameters settled on comes back; the enlargement for the
   * image and the margins stays inside the plug-in. */
  expect("paper width written back", base.paper_size_x, 100);
  value = 1;
  expect("SetValue during the page", TVHD_SetValue(handle, 104, &value, 1), TVHD_RESULT_NOT_ALLOWED);
  expect("EndJob during the page", TVHD_EndJob(handle), TVHD_RESULT_NOT_ALLOWED);
  expect("StartJob during the page", TVHD_StartJob(handle), TVHD_RESULT_NOT_ALLOWED);
  expect("band 1", TVHD_BandOut2(handle, 1, &area, 1, &bitmap, 0), 0);
  area.band_rect.top = 16;
  area.band_rect.bottom = 32;
  expect("band 2", TVHD_BandOut2(handle, 1, &area, 1, &bitmap, 0), 0);
  /* A band beyond the image is refused with the out-of-range class. */
  area.band_rect.top = 32;
  area.band_rect.bottom = 48;
  expect("band past the image", TVHD_BandOut2(handle, 1, &area, 1, &bitmap, 0), TVHD_RESULT_OUT_OF_RANGE);
  int stage = 0;
  int detail = 0;
  char* message = NULL;
  expect("GetErrDetails", TVHD_GetErrDetails(handle, &stage, &detail, &message), 0);
  if (message == NULL || strstr(message, "band_rect.bottom") == NULL) {
    fprintf(stderr, "error message: %s\n", message != NULL ? message : "(none)");
    failures += 1;
  }
  expect("EndPage", TVHD_EndPage(handle, 1), 0);
  expect("EndPage again", TVHD_EndPage(handle, 1), TVHD_RESULT_NOT_ALLOWED);
  expect("EndJob", TVHD_EndJob(handle), 0);
  expect("DeleteInstance", TVHD_DeleteInstance(handle), 0);

  /* The printer commands of the generated resource, in job order. */
  const unsigned char reset[] = {0x1B, '@'};
  const unsigned char remote[] = {0x1B, '(', 'R', 0x08, 0x00, 0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
  const unsigned char page_init[] = {0x1B, 'i', 0, 0, 0, 0};
  if (out.length < 2 || memcmp(out.bytes, reset, 2) != 0) {
    fprintf(stderr, "the output does not start with the creation phase\n");
    failures += 1;
  }
  if (!contains(&out, remote, sizeof(remote)) || !contains(&out, page_init, sizeof(page_init))) {
    fprintf(stderr, "the job and page phases are missing (%d bytes)\n", out.length);
    failures += 1;
  }
  if (out.length < 2 || memcmp(out.bytes + out.length - 2, reset, 2) != 0) {
    fprintf(stderr, "the output does not end with the job-end phase\n");
    failures += 1;
  }
  dlclose(library);
  if (failures != 0) return 1;
  printf("ok: %d bytes in %d blocks\n", out.length, out.blocks);
  return 0;
}
