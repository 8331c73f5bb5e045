#pragma once

// The two builds of the head-driver plug-in: TVHD_RU54 for the 54-series
// heads and TVHD_ZA51 for the 51 series. They share every line of code; the
// few places where the 51-series build behaves differently ask the series
// that the instance was created with.

enum class TvhdSeries { RU54, ZA51 };
