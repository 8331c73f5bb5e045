#include "sdk/dot_count/param_dict.h"

#include "sdk/dot_count/omvela_logger.h"

namespace omvela {

ParamType TypeOf(AnParamId id) {
  switch ((id >> 16) & 0xFFu) {
    case 1:
    case 2:
    case 3:
      return ParamType::Int32;
    case 4:
      return ParamType::Char;
    case 5:
      return ParamType::Float;
    case 6:
      return ParamType::Double;
    case 7:
      return ParamType::Int64;
    default:
      return ParamType::Invalid;
  }
}

void ParamDict::SetParams(AnParamId id, const void* values, uint64_t count) {
  switch (TypeOf(id)) {
    case ParamType::Int32:
      return SetParams(id, static_cast<const int32_t*>(values), count);
    case ParamType::Char:
      return SetParams(id, static_cast<const char*>(values), count);
    case ParamType::Float:
      return SetParams(id, static_cast<const float*>(values), count);
    case ParamType::Double:
      return SetParams(id, static_cast<const double*>(values), count);
    case ParamType::Int64:
      return SetParams(id, static_cast<const int64_t*>(values), count);
    case ParamType::Invalid:
      break;
  }
  throw InvalidArgument("unknown paramid {0}.", id);
}

template <typename T>
void ParamDict::SetParams(AnParamId id, const T* values, uint64_t count) {
  Logger::Log(kTrace, "id: {}, value: {}, num: {}", id, static_cast<const void*>(values), count);
  if (values != nullptr && count != 0) {
    m_params[id] = std::vector<T>(values, values + count);
  } else {
    m_params.erase(id);
  }
}

template <typename T>
std::optional<std::vector<T>> ParamDict::GetParams(AnParamId id) const {
  auto found = m_params.find(id);
  if (found == m_params.end()) return std::nullopt;
  return std::get<std::vector<T>>(found->second);
}

template void ParamDict::SetParams<int32_t>(AnParamId, const int32_t*, uint64_t);
template void ParamDict::SetParams<uint8_t>(AnParamId, const uint8_t*, uint64_t);
template void ParamDict::SetParams<char>(AnParamId, const char*, uint64_t);
template void ParamDict::SetParams<float>(AnParamId, const float*, uint64_t);
template void ParamDict::SetParams<double>(AnParamId, const double*, uint64_t);
template void ParamDict::SetParams<int64_t>(AnParamId, const int64_t*, uint64_t);
template std::optional<std::vector<int32_t>> ParamDict::GetParams<int32_t>(AnParamId) const;
template std::optional<std::vector<uint8_t>> ParamDict::GetParams<uint8_t>(AnParamId) const;
template std::optional<std::vector<char>> ParamDict::GetParams<char>(AnParamId) const;
template std::optional<std::vector<float>> ParamDict::GetParams<float>(AnParamId) const;
template std::optional<std::vector<double>> ParamDict::GetParams<double>(AnParamId) const;
template std::optional<std::vector<int64_t>> ParamDict::GetParams<int64_t>(AnParamId) const;

}  // namespace omvela
