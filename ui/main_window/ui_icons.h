#pragma once

// The window's small icons, drawn in code on a 24 x 24 design grid and
// scaled to any size, so they stay sharp and take any colour. GUI thread
// only.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "settings/ui_text/ui_text_key.h"

class QPainter;
class QToolButton;
class QWidget;

namespace dtf::qtui {

class QtMainWindowPreview;

enum class UiIconKind : int {
  SortAmountDown = 0,
  SortAmountUp = 1,
  Ungroup = 2,
  Crop = 3,
  FitPreview = 4,
  CheckerboardBackground = 5,
  SolidBackground = 6,
  PickColor = 7,
  Delete = 8,
  BoxNesting = 9,
  VectorNesting = 10,
  GroupedVectorNesting = 11,
  EditCopy = 12,
  Minus = 13,
  Plus = 14,
  AiUpscale = 15,
  RemoveBackground = 16,
  Halftone = 17,
  Knockout = 18,
  SavePng = 19,
  Busy = 20,
  ArrowLeft = 21,
  ArrowRight = 22,
  ArrowUp = 23,
  ArrowDown = 24,
  Pause = 25,
  Resume = 26,
  Cancel = 27,
  NozzleCheck = 28,
  CleanSmall = 29,
  CleanMedium = 30,
  CleanLarge = 31,
  XReset = 32,
  Margin = 33,
  MediaRoll = 34,
  InkCyan = 35,
  InkMagenta = 36,
  InkYellow = 37,
  InkBlack = 38,
  InkWhite = 39,
  Powder = 40,
  Settings = 41,
  Calibrations = 42,
  Retry = 43,
};

// The kind drawn in `colour` on a transparent pixmap of the size; null for
// a size below 1, transparent with nothing drawn for an unknown kind.
QPixmap render_ui_icon_pixmap(UiIconKind kind, const QColor& colour, const QSize& size);
// The kind in `colour` at 12 to 32 pixels, rendered once per process per
// kind and colour (the colour's alpha does not count).
QIcon render_ui_icon(UiIconKind kind, const QColor& colour);
// The icon of a Direct Print button: the normal colour, and a dimmed one
// for the disabled state.
QIcon direct_print_button_icon(UiIconKind kind);
// An icon-only 30 x 30 tool button with the key's text as its text, tool
// tip and accessible name.
QToolButton* make_direct_icon_button(QtMainWindowPreview& window, QWidget* parent, UiTextKey text_key,
                                     const char* object_name, UiIconKind kind);

// Shared pictures other painters of the window reuse.
void draw_sort_amount_icon(QPainter& painter, bool up);
void draw_rotated_direct_left_arrow(QPainter& painter, double angle);
void draw_direct_clean_icon(QPainter& painter, const QString& letter);
void draw_direct_margin_base(QPainter& painter);

}  // namespace dtf::qtui
