#pragma once

// The dot-count instance behind the C interface, the states that order its
// calls, and the bodies of the exported functions (shared by both builds,
// which differ only in the Variant they pass).

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/dot_count/an_interface.h"
#include "sdk/dot_count/calculator.h"
#include "sdk/dot_count/omvela_variant.h"
#include "sdk/dot_count/param_dict.h"

namespace omvela {

class OmvelaState;

struct OmvelaImpl {
  OmvelaImpl(std::string path, const Variant& variant);
  uint32_t GetValue(AnParamId id, void* dst, int* count) const;

  std::string resourcePath;
  Variant variant;
  ParamDict dictionary;
  std::unique_ptr<Calculator> calculator;
};

}  // namespace omvela

// The opaque handle of the C interface.
struct Omvela {
  Omvela();
  virtual ~Omvela();
  uint32_t SetValue(AnParamId id, const void* values, int count);

  std::unique_ptr<omvela::OmvelaImpl> implementation;
  omvela::OmvelaState* state;
};

namespace omvela {

class OmvelaState {
 public:
  virtual ~OmvelaState() = default;
  virtual uint32_t StartJob(Omvela*) { return 4; }
  virtual uint32_t EndJob(Omvela*) { return 4; }
  virtual uint32_t StartPage(Omvela*) { return 4; }
  virtual uint32_t EndPage(Omvela*) { return 4; }
  virtual uint32_t SetValue(Omvela*) { return 0; }
  virtual uint32_t GetValue(Omvela*) { return 0; }
  virtual uint32_t AddDotCount(Omvela*) { return 4; }
  virtual uint32_t StartRepeatMode(Omvela*) { return 4; }
  virtual uint32_t EndRepeatMode(Omvela*) { return 4; }

 protected:
  static void ChangeState(Omvela* instance, OmvelaState* next) { instance->state = next; }
};

#define OMVELA_STATE_CLASS(Name, ...)                 \
  class Name : public OmvelaState {                   \
   public:                                            \
    static OmvelaState* Instance();                   \
    __VA_ARGS__                                       \
  };
OMVELA_STATE_CLASS(OmvelaState_Init, uint32_t StartJob(Omvela*) override;)
OMVELA_STATE_CLASS(OmvelaState_Job, uint32_t StartPage(Omvela*) override; uint32_t EndJob(Omvela*) override;
                   uint32_t StartRepeatMode(Omvela*) override;)
OMVELA_STATE_CLASS(OmvelaState_Page, uint32_t AddDotCount(Omvela*) override; uint32_t EndPage(Omvela*) override;)
OMVELA_STATE_CLASS(OmvelaState_RepMode, uint32_t StartPage(Omvela*) override;
                   uint32_t EndRepeatMode(Omvela*) override;)
OMVELA_STATE_CLASS(OmvelaState_RepPage, uint32_t AddDotCount(Omvela*) override; uint32_t EndPage(Omvela*) override;)
#undef OMVELA_STATE_CLASS

class OmvelaFactory {
 public:
  static std::unique_ptr<Omvela> CreateInstance(const std::string& path, const Variant& variant);
};

// Bodies of the exported functions.
uint32_t AnCreateInstanceImpl(Omvela** instance, const char* path, const Variant& variant);
uint32_t AnDeleteInstanceImpl(Omvela* instance);
uint32_t AnStartJobImpl(Omvela* instance);
uint32_t AnEndJobImpl(Omvela* instance);
uint32_t AnStartPageImpl(Omvela* instance);
uint32_t AnEndPageImpl(Omvela* instance);
uint32_t AnSetValueImpl(Omvela* instance, AnParamId id, const void* values, int count);
uint32_t AnGetValueImpl(Omvela* instance, AnParamId id, void* buffer, int* count);
uint32_t AnAddDotCountImpl(Omvela* instance, int inkCount, const uint64_t* counts);
uint32_t AnStartRepeatModeImpl(Omvela* instance);
uint32_t AnEndRepeatModeImpl(Omvela* instance);

}  // namespace omvela
