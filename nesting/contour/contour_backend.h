#pragma once

// The request, callbacks and result that every contour nesting backend
// shares (the native contour solver, its vector-nesting fallback, scanline
// nesting).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nesting/vector/vector_nesting.h"

namespace dtf {

struct ExperimentalContourBackendRequest {
  std::vector<VectorNestingShape> shapes;
  VectorNestingConfig config;
};

struct ExperimentalContourBackendCallbacks {
  std::function<void(const std::string& line)> log;
  std::function<void()> progress;
  std::function<bool()> cancel;
};

struct ExperimentalContourBackendResult {
  bool ok = false;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t aux_ms_1 = 0;
  std::uint64_t search_ms = 0;
  std::uint64_t aux_ms_2 = 0;
  std::string strategy;
  std::string diagnostics;
  std::string message;
  VectorNestingResult nesting;
};

}  // namespace dtf
