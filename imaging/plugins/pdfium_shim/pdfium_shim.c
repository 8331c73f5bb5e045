/*
 * The PDF renderer library the image input loads at run time from the
 * executable's folder: the PDFium C functions it calls, with the signatures
 * it declares for them, implemented over MuPDF.
 *
 * - Every document has its own MuPDF context, so documents on different
 *   threads never share MuPDF state and no lock callbacks are needed; the
 *   caller serialises the calls on one document.
 * - Bitmaps are straight (not premultiplied) BGRA, 4 bytes a pixel, as
 *   PDFium's format 4. MuPDF draws premultiplied, so the window is
 *   premultiplied before drawing and straightened after.
 * - Nothing paints paper: what the page does not cover keeps the bitmap's
 *   content (transparent after a fill with colour 0).
 * - Page objects are what MuPDF's interpreter paints, recorded once per
 *   page with their boxes in PDF user space; form XObjects arrive
 *   flattened, so no object is ever a form.
 *
 * Only these functions are exported; MuPDF and its libraries stay hidden
 * inside this file's library.
 */

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#define SHIM_EXPORT __attribute__((visibility("default")))

/* The error codes of FPDF_GetLastError. */
enum {
  SHIM_ERR_SUCCESS = 0,
  SHIM_ERR_UNKNOWN = 1,
  SHIM_ERR_FILE = 2,
  SHIM_ERR_FORMAT = 3,
  SHIM_ERR_PASSWORD = 4,
  SHIM_ERR_SECURITY = 5,
  SHIM_ERR_PAGE = 6,
};

/* Page object types. */
enum { SHIM_OBJ_TEXT = 1, SHIM_OBJ_PATH = 2, SHIM_OBJ_IMAGE = 3, SHIM_OBJ_SHADING = 4 };

/* The bitmap format 4: B, G, R, A. */
enum { SHIM_FORMAT_BGRA = 4 };

/* Render flag 1 draws annotations. */
enum { SHIM_RENDER_ANNOT = 1 };

typedef struct {
  float a, b, c, d, e, f;
} ShimMatrix;

typedef struct {
  int type;
  fz_rect box; /* PDF user space */
} ShimObject;

typedef struct {
  fz_context* ctx;
  fz_document* doc;
} ShimDocument;

typedef struct {
  ShimDocument* owner;
  fz_page* page;
  fz_rect bounds;     /* the displayed page in MuPDF's page space, points */
  fz_matrix to_page;  /* PDF user space -> MuPDF page space */
  fz_matrix to_user;  /* the inverse */
  ShimObject* objects;
  int object_count;
  int objects_recorded;
} ShimPage;

typedef struct {
  int width;
  int height;
  int stride;
  unsigned char* buffer;
  int owns_buffer;
} ShimBitmap;

static _Thread_local unsigned long shim_last_error = SHIM_ERR_SUCCESS;

static void shim_quiet(void* user, const char* message) {
  (void)user;
  (void)message;
}

/* ------------------------------------------------------------------------ */
/* Library */

SHIM_EXPORT void FPDF_InitLibrary(void) {}

SHIM_EXPORT void FPDF_DestroyLibrary(void) {}

SHIM_EXPORT unsigned long FPDF_GetLastError(void) { return shim_last_error; }

/* ------------------------------------------------------------------------ */
/* Documents */

SHIM_EXPORT void* FPDF_LoadMemDocument64(const void* data, size_t size, const char* password) {
  fz_context* ctx = fz_new_context(NULL, NULL, FZ_STORE_DEFAULT);
  if (!ctx) {
    shim_last_error = SHIM_ERR_UNKNOWN;
    return NULL;
  }
  fz_set_warning_callback(ctx, shim_quiet, NULL);
  fz_set_error_callback(ctx, shim_quiet, NULL);

  pdf_document* pdf = NULL;
  fz_stream* stream = NULL;
  unsigned long error = SHIM_ERR_SUCCESS;
  fz_var(pdf);
  fz_var(stream);
  fz_try(ctx) {
    if (!data || size == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "empty document");
    /* The caller keeps the bytes alive while the document is open. */
    stream = fz_open_memory(ctx, (const unsigned char*)data, size);
    pdf = pdf_open_document_with_stream(ctx, stream);
    if (pdf_needs_password(ctx, pdf) && !(password && pdf_authenticate_password(ctx, pdf, password))) {
      error = SHIM_ERR_PASSWORD;
    }
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) { error = SHIM_ERR_FORMAT; }

  ShimDocument* doc = NULL;
  if (error == SHIM_ERR_SUCCESS) {
    doc = calloc(1, sizeof *doc);
    if (!doc) error = SHIM_ERR_UNKNOWN;
  }
  if (error != SHIM_ERR_SUCCESS) {
    if (pdf) fz_drop_document(ctx, &pdf->super);
    fz_drop_context(ctx);
    shim_last_error = error;
    return NULL;
  }
  doc->ctx = ctx;
  doc->doc = &pdf->super;
  shim_last_error = SHIM_ERR_SUCCESS;
  return doc;
}

SHIM_EXPORT void FPDF_CloseDocument(void* handle) {
  ShimDocument* doc = handle;
  if (!doc) return;
  fz_drop_document(doc->ctx, doc->doc);
  fz_drop_context(doc->ctx);
  free(doc);
}

SHIM_EXPORT int FPDF_GetPageCount(void* handle) {
  ShimDocument* doc = handle;
  if (!doc) return 0;
  int count = 0;
  fz_var(count);
  fz_try(doc->ctx) { count = fz_count_pages(doc->ctx, doc->doc); }
  fz_catch(doc->ctx) { count = 0; }
  return count;
}

/* ------------------------------------------------------------------------ */
/* Pages */

SHIM_EXPORT void* FPDF_LoadPage(void* handle, int index) {
  ShimDocument* doc = handle;
  if (!doc || index < 0 || index >= FPDF_GetPageCount(doc)) {
    shim_last_error = SHIM_ERR_PAGE;
    return NULL;
  }
  ShimPage* page = calloc(1, sizeof *page);
  if (!page) return NULL;
  fz_context* ctx = doc->ctx;
  fz_page* loaded = NULL;
  fz_var(loaded);
  fz_try(ctx) {
    loaded = fz_load_page(ctx, doc->doc, index);
    page->bounds = fz_bound_page(ctx, loaded);
    fz_rect media;
    pdf_page_transform(ctx, pdf_page_from_fz_page(ctx, loaded), &media, &page->to_page);
    page->to_user = fz_invert_matrix(page->to_page);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, loaded);
    free(page);
    shim_last_error = SHIM_ERR_PAGE;
    return NULL;
  }
  page->owner = doc;
  page->page = loaded;
  return page;
}

SHIM_EXPORT void FPDF_ClosePage(void* handle) {
  ShimPage* page = handle;
  if (!page) return;
  fz_drop_page(page->owner->ctx, page->page);
  free(page->objects);
  free(page);
}

SHIM_EXPORT double FPDF_GetPageWidth(void* handle) {
  ShimPage* page = handle;
  return page ? (double)(page->bounds.x1 - page->bounds.x0) : 0.0;
}

SHIM_EXPORT double FPDF_GetPageHeight(void* handle) {
  ShimPage* page = handle;
  return page ? (double)(page->bounds.y1 - page->bounds.y0) : 0.0;
}

/* The page drawn at size_x × size_y with its top-left corner at
 * (start_x, start_y), in device pixels. Only rotation 0 is drawn. */
static fz_matrix device_matrix(const ShimPage* page, int start_x, int start_y, int size_x, int size_y) {
  const float w = page->bounds.x1 - page->bounds.x0;
  const float h = page->bounds.y1 - page->bounds.y0;
  fz_matrix m = fz_translate(-page->bounds.x0, -page->bounds.y0);
  m = fz_concat(m, fz_scale((float)size_x / w, (float)size_y / h));
  return fz_concat(m, fz_translate((float)start_x, (float)start_y));
}

SHIM_EXPORT int FPDF_PageToDevice(void* handle, int start_x, int start_y, int size_x, int size_y, int rotate,
                                  double page_x, double page_y, int* device_x, int* device_y) {
  ShimPage* page = handle;
  if (!page || !device_x || !device_y || rotate != 0) return 0;
  /* In double precision, so that far-off coordinates stay representable
   * until the final range check. */
  const fz_matrix u = page->to_page;
  const double px = u.a * page_x + u.c * page_y + u.e;
  const double py = u.b * page_x + u.d * page_y + u.f;
  const double w = page->bounds.x1 - page->bounds.x0;
  const double h = page->bounds.y1 - page->bounds.y0;
  const double dx = (px - page->bounds.x0) * size_x / w + start_x;
  const double dy = (py - page->bounds.y0) * size_y / h + start_y;
  if (!isfinite(dx) || !isfinite(dy) || fabs(dx) > 2147483647.0 || fabs(dy) > 2147483647.0) return 0;
  *device_x = (int)lround(dx);
  *device_y = (int)lround(dy);
  return 1;
}

/* ------------------------------------------------------------------------ */
/* Bitmaps */

SHIM_EXPORT void* FPDFBitmap_CreateEx(int width, int height, int format, void* buffer, int stride) {
  if (width <= 0 || height <= 0 || format != SHIM_FORMAT_BGRA) return NULL;
  if (stride == 0) stride = width * 4;
  if (stride < width * 4) return NULL;
  ShimBitmap* bitmap = calloc(1, sizeof *bitmap);
  if (!bitmap) return NULL;
  bitmap->width = width;
  bitmap->height = height;
  bitmap->stride = stride;
  bitmap->buffer = buffer;
  if (!buffer) {
    bitmap->buffer = calloc((size_t)stride, (size_t)height);
    bitmap->owns_buffer = 1;
    if (!bitmap->buffer) {
      free(bitmap);
      return NULL;
    }
  }
  return bitmap;
}

SHIM_EXPORT void FPDFBitmap_Destroy(void* handle) {
  ShimBitmap* bitmap = handle;
  if (!bitmap) return;
  if (bitmap->owns_buffer) free(bitmap->buffer);
  free(bitmap);
}

/* colour is 0xAARRGGBB. */
SHIM_EXPORT void FPDFBitmap_FillRect(void* handle, int left, int top, int width, int height, unsigned long colour) {
  ShimBitmap* bitmap = handle;
  if (!bitmap) return;
  int x0 = left < 0 ? 0 : left;
  int y0 = top < 0 ? 0 : top;
  long x1 = (long)left + width;
  long y1 = (long)top + height;
  if (x1 > bitmap->width) x1 = bitmap->width;
  if (y1 > bitmap->height) y1 = bitmap->height;
  const unsigned char bgra[4] = {(unsigned char)colour, (unsigned char)(colour >> 8), (unsigned char)(colour >> 16),
                                 (unsigned char)(colour >> 24)};
  for (long y = y0; y < y1; ++y) {
    unsigned char* p = bitmap->buffer + y * bitmap->stride + (long)x0 * 4;
    for (long x = x0; x < x1; ++x, p += 4) memcpy(p, bgra, 4);
  }
}

static void premultiply(ShimBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    unsigned char* p = bitmap->buffer + (size_t)y * bitmap->stride;
    for (int x = 0; x < bitmap->width; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      for (int c = 0; c < 3; ++c) p[c] = (unsigned char)((p[c] * a + 127) / 255);
    }
  }
}

static void straighten(ShimBitmap* bitmap) {
  for (int y = 0; y < bitmap->height; ++y) {
    unsigned char* p = bitmap->buffer + (size_t)y * bitmap->stride;
    for (int x = 0; x < bitmap->width; ++x, p += 4) {
      const unsigned a = p[3];
      if (a == 255) continue;
      if (a == 0) {
        p[0] = p[1] = p[2] = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        const unsigned v = (p[c] * 255u + a / 2) / a;
        p[c] = (unsigned char)(v > 255 ? 255 : v);
      }
    }
  }
}

SHIM_EXPORT void FPDF_RenderPageBitmap(void* bitmap_handle, void* page_handle, int start_x, int start_y, int size_x,
                                       int size_y, int rotate, int flags) {
  ShimBitmap* bitmap = bitmap_handle;
  ShimPage* page = page_handle;
  if (!bitmap || !page || rotate != 0 || size_x <= 0 || size_y <= 0) return;
  fz_context* ctx = page->owner->ctx;
  const fz_matrix ctm = device_matrix(page, start_x, start_y, size_x, size_y);
  fz_pixmap* pixmap = NULL;
  fz_device* device = NULL;
  fz_var(pixmap);
  fz_var(device);
  premultiply(bitmap);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), bitmap->width, bitmap->height, NULL, 1,
                                     bitmap->stride, bitmap->buffer);
    device = fz_new_draw_device(ctx, fz_identity, pixmap);
    if (flags & SHIM_RENDER_ANNOT) {
      fz_run_page(ctx, page->page, device, ctm, NULL);
    } else {
      fz_run_page_contents(ctx, page->page, device, ctm, NULL);
    }
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_pixmap(ctx, pixmap);
  }
  fz_catch(ctx) {
    /* Like PDFium, drawing has no failure result: what was drawn stays. */
  }
  straighten(bitmap);
}

/* ------------------------------------------------------------------------ */
/* Page objects */

typedef struct {
  fz_device super;
  ShimPage* page;
  int failed;
} RecordingDevice;

static void record(fz_context* ctx, fz_device* dev, int type, fz_rect device_box) {
  (void)ctx;
  RecordingDevice* rec = (RecordingDevice*)dev;
  ShimPage* page = rec->page;
  if (rec->failed) return;
  if ((page->object_count & (page->object_count - 1)) == 0) {
    const size_t capacity = page->object_count ? (size_t)page->object_count * 2 : 16;
    ShimObject* grown = realloc(page->objects, capacity * sizeof *grown);
    if (!grown) {
      rec->failed = 1;
      return;
    }
    page->objects = grown;
  }
  ShimObject* object = &page->objects[page->object_count++];
  object->type = type;
  object->box = fz_transform_rect(device_box, page->to_user);
}

static void rec_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                          fz_colorspace* cs, const float* colour, float alpha, fz_color_params params) {
  (void)even_odd, (void)cs, (void)colour, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_PATH, fz_bound_path(ctx, path, NULL, ctm));
}

static void rec_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* colour, float alpha,
                            fz_color_params params) {
  (void)cs, (void)colour, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_PATH, fz_bound_path(ctx, path, stroke, ctm));
}

static void rec_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                          const float* colour, float alpha, fz_color_params params) {
  (void)cs, (void)colour, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_TEXT, fz_bound_text(ctx, text, NULL, ctm));
}

static void rec_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                            fz_matrix ctm, fz_colorspace* cs, const float* colour, float alpha,
                            fz_color_params params) {
  (void)cs, (void)colour, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_TEXT, fz_bound_text(ctx, text, stroke, ctm));
}

static void rec_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
  (void)scissor;
  record(ctx, dev, SHIM_OBJ_TEXT, fz_bound_text(ctx, text, NULL, ctm));
}

static void rec_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                                 fz_matrix ctm, fz_rect scissor) {
  (void)scissor;
  record(ctx, dev, SHIM_OBJ_TEXT, fz_bound_text(ctx, text, stroke, ctm));
}

static void rec_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  record(ctx, dev, SHIM_OBJ_TEXT, fz_bound_text(ctx, text, NULL, ctm));
}

static void rec_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                           fz_color_params params) {
  (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_SHADING, fz_bound_shade(ctx, shade, ctm));
}

static void rec_fill_image(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha,
                           fz_color_params params) {
  (void)image, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_IMAGE, fz_transform_rect(fz_unit_rect, ctm));
}

static void rec_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                                const float* colour, float alpha, fz_color_params params) {
  (void)image, (void)cs, (void)colour, (void)alpha, (void)params;
  record(ctx, dev, SHIM_OBJ_IMAGE, fz_transform_rect(fz_unit_rect, ctm));
}

/* Records the page's painted objects once; -1 when that fails. */
static int ensure_objects(ShimPage* page) {
  if (page->objects_recorded) return page->objects_recorded > 0 ? 0 : -1;
  fz_context* ctx = page->owner->ctx;
  RecordingDevice* rec = NULL;
  int ok = 1;
  fz_var(rec);
  fz_var(ok);
  fz_try(ctx) {
    rec = fz_new_derived_device(ctx, RecordingDevice);
    rec->page = page;
    rec->super.fill_path = rec_fill_path;
    rec->super.stroke_path = rec_stroke_path;
    rec->super.fill_text = rec_fill_text;
    rec->super.stroke_text = rec_stroke_text;
    rec->super.clip_text = rec_clip_text;
    rec->super.clip_stroke_text = rec_clip_stroke_text;
    rec->super.ignore_text = rec_ignore_text;
    rec->super.fill_shade = rec_fill_shade;
    rec->super.fill_image = rec_fill_image;
    rec->super.fill_image_mask = rec_fill_image_mask;
    fz_run_page_contents(ctx, page->page, &rec->super, fz_identity, NULL);
    fz_close_device(ctx, &rec->super);
    if (rec->failed) ok = 0;
  }
  fz_always(ctx) { fz_drop_device(ctx, rec ? &rec->super : NULL); }
  fz_catch(ctx) { ok = 0; }
  page->objects_recorded = ok ? 1 : -1;
  return ok ? 0 : -1;
}

SHIM_EXPORT int FPDFPage_CountObjects(void* handle) {
  ShimPage* page = handle;
  if (!page || ensure_objects(page) != 0) return -1;
  return page->object_count;
}

SHIM_EXPORT void* FPDFPage_GetObject(void* handle, int index) {
  ShimPage* page = handle;
  if (!page || ensure_objects(page) != 0 || index < 0 || index >= page->object_count) return NULL;
  return &page->objects[index];
}

SHIM_EXPORT int FPDFPageObj_GetType(void* handle) {
  const ShimObject* object = handle;
  return object ? object->type : 0;
}

SHIM_EXPORT int FPDFPageObj_GetBounds(void* handle, float* left, float* bottom, float* right, float* top) {
  const ShimObject* object = handle;
  if (!object || !left || !bottom || !right || !top) return 0;
  *left = object->box.x0;
  *bottom = object->box.y0;
  *right = object->box.x1;
  *top = object->box.y1;
  return 1;
}

/* Boxes are already in page space. */
SHIM_EXPORT int FPDFPageObj_GetMatrix(void* handle, ShimMatrix* matrix) {
  if (!handle || !matrix) return 0;
  const ShimMatrix identity = {1, 0, 0, 1, 0, 0};
  *matrix = identity;
  return 1;
}

SHIM_EXPORT int FPDFFormObj_CountObjects(void* handle) {
  (void)handle;
  return -1;
}

SHIM_EXPORT void* FPDFFormObj_GetObject(void* handle, unsigned long index) {
  (void)handle;
  (void)index;
  return NULL;
}
