#pragma once

// Every value of a dot-count instance, keyed by parameter id: the resource
// tables, the caller's values and the result. The id's type byte says which
// element type its values have.

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "sdk/dot_count/an_interface.h"

namespace omvela {

// Element type of an id: bits 16-23 of the id.
enum class ParamType { Invalid, Int32, Char, Float, Double, Int64 };
ParamType TypeOf(AnParamId id);

class ParamDict {
 public:
  using Value = std::variant<std::vector<int32_t>, std::vector<uint8_t>, std::vector<char>, std::vector<float>,
                             std::vector<double>, std::vector<int64_t>>;

  virtual ~ParamDict() = default;

  // Dispatches on the id's type byte; an invalid one throws InvalidArgument.
  void SetParams(AnParamId id, const void* values, uint64_t count);
  // Stores a copy of count values; a null pointer or zero count erases.
  template <typename T>
  void SetParams(AnParamId id, const T* values, uint64_t count);
  // The stored values; empty when absent. Another stored element type throws
  // std::bad_variant_access.
  template <typename T>
  std::optional<std::vector<T>> GetParams(AnParamId id) const;

  void Clear() { m_params.clear(); }

 private:
  std::map<AnParamId, Value> m_params;
};

}  // namespace omvela
