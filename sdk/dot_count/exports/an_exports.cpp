// The exported C interface of one build of the dot-count library; the build
// is chosen by TVAN_LIB019 (libtvan019) or its absence (libtvan024).

#include "sdk/common/sdk_export.h"
#include "sdk/dot_count/an_interface.h"
#include "sdk/dot_count/omvela.h"

namespace {
#ifdef TVAN_LIB019
constexpr const omvela::Variant& kVariant = omvela::kVariant019;
#else
constexpr const omvela::Variant& kVariant = omvela::kVariant024;
#endif
}  // namespace

SDK_EXPORT uint32_t AnCreateInstance(Omvela** instance, const char* resource_path) {
  return omvela::AnCreateInstanceImpl(instance, resource_path, kVariant);
}
SDK_EXPORT uint32_t AnDeleteInstance(Omvela* instance) { return omvela::AnDeleteInstanceImpl(instance); }
SDK_EXPORT uint32_t AnStartJob(Omvela* instance) { return omvela::AnStartJobImpl(instance); }
SDK_EXPORT uint32_t AnEndJob(Omvela* instance) { return omvela::AnEndJobImpl(instance); }
SDK_EXPORT uint32_t AnStartPage(Omvela* instance) { return omvela::AnStartPageImpl(instance); }
SDK_EXPORT uint32_t AnEndPage(Omvela* instance) { return omvela::AnEndPageImpl(instance); }
SDK_EXPORT uint32_t AnSetValue(Omvela* instance, AnParamId id, const void* values, int count) {
  return omvela::AnSetValueImpl(instance, id, values, count);
}
SDK_EXPORT uint32_t AnGetValue(Omvela* instance, AnParamId id, void* buffer, int* count) {
  return omvela::AnGetValueImpl(instance, id, buffer, count);
}
SDK_EXPORT uint32_t AnAddDotCount(Omvela* instance, int ink_count, const uint64_t* counts) {
  return omvela::AnAddDotCountImpl(instance, ink_count, counts);
}
SDK_EXPORT uint32_t AnStartRepeatMode(Omvela* instance) { return omvela::AnStartRepeatModeImpl(instance); }
SDK_EXPORT uint32_t AnEndRepeatMode(Omvela* instance) { return omvela::AnEndRepeatModeImpl(instance); }
