#pragma once

// The named colours of the program's dark theme. Every style sheet and
// painter of the windows takes its colours from this one table, so a
// colour is changed in one place.

#include <QColor>

namespace dtf::qtui {

// 73 colours, numbered 0 to 72. Names for colours without a fixed role in
// the shared styling say what they look like.
enum class ZuThemeColor : int {
  WindowBackground = 0,
  RaisedSurface = 1,
  DisabledBase = 2,
  DisabledButtonSurface = 3,
  ToolButtonSurface = 4,
  HoverSurface = 5,
  PressedSurface = 6,
  BorderLine = 7,
  ControlOutline = 8,
  TitleText = 9,
  BodyText = 10,
  SecondaryText = 11,
  MutedSlate = 12,
  DisabledText = 13,
  TextOnAccent = 14,
  PreviewCanvasBackground = 15,
  IdleToggleIcon = 16,
  ActiveToggleIcon = 17,
  SteelBlue = 18,
  DisabledToolButtonText = 19,
  NeutralStatusText = 20,
  ErrorStatusText = 21,
  Accent = 22,
  AccentHover = 23,
  SelectedRowBackground = 24,
  SkyBlue = 25,
  SelectedRowText = 26,
  HoveredToolButtonBorder = 27,
  CheckedToolButtonBackground = 28,
  FocusedInputBorder = 29,
  DestructiveHoverBackground = 30,
  DestructiveEmphasisBackground = 31,
  DestructiveHoverText = 32,
  AlertText = 33,
  SuccessText = 34,
  DeepSlate = 35,
  PaleLime = 36,
  PaleSilver = 37,
  Silver = 38,
  MutedCyan = 39,
  NightBlue = 40,
  DenimBlue = 41,
  DuskBlue = 42,
  Mist = 43,
  IceBlue = 44,
  AlertTextAlternate = 45,
  Amber = 46,
  Mint = 47,
  PowderBlue = 48,
  Slate = 49,
  GreyBlue = 50,
  CornflowerBlue = 51,
  RoyalBlue = 52,
  Charcoal = 53,
  GreySlate = 54,
  DeepCharcoal = 55,
  Fog = 56,
  Pewter = 57,
  Graphite = 58,
  InkBlue = 59,
  BrightAzure = 60,
  Violet = 61,
  Orange = 62,
  Coral = 63,
  Ash = 64,
  Gunmetal = 65,
  Iron = 66,
  Stone = 67,
  Steel = 68,
  NeutralStatusTextAlternate = 69,
  Cloud = 70,
  LightGrey = 71,
  DeepestShadow = 72,
};

// The colour as an opaque RGB QColor; an invalid QColor outside 0 to 72.
QColor zu_theme_color(ZuThemeColor color);

}  // namespace dtf::qtui
