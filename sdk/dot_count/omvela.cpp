#include "sdk/dot_count/omvela.h"

#include <algorithm>
#include <cstring>

#include "sdk/dot_count/omvela_logger.h"
#include "sdk/dot_count/rsc_file.h"

Omvela::Omvela() : state(omvela::OmvelaState_Init::Instance()) {}
Omvela::~Omvela() = default;

uint32_t Omvela::SetValue(AnParamId id, const void* values, int count) {
  try {
    if (uint32_t code = state->SetValue(this); code != 0) return code;
    if (id == ANIDS32_AN_PARAM_RESET) {
      implementation->dictionary.Clear();
      return static_cast<uint32_t>(
          omvela::RscLoader::Load(implementation->resourcePath, implementation->dictionary, implementation->variant));
    }
    if (count < 0) return omvela::kCodeInternal;
    implementation->dictionary.SetParams(id, values, static_cast<uint64_t>(count));
    return 0;
  } catch (const omvela::Except& e) {
    return e.Code();
  } catch (...) {
    return omvela::kCodeInternal;
  }
}

namespace omvela {

#define OMVELA_STATE_INSTANCE(Name)          \
  OmvelaState* Name::Instance() {            \
    static Name s_instance;                  \
    return &s_instance;                      \
  }
OMVELA_STATE_INSTANCE(OmvelaState_Init)
OMVELA_STATE_INSTANCE(OmvelaState_Job)
OMVELA_STATE_INSTANCE(OmvelaState_Page)
OMVELA_STATE_INSTANCE(OmvelaState_RepMode)
OMVELA_STATE_INSTANCE(OmvelaState_RepPage)
#undef OMVELA_STATE_INSTANCE

uint32_t OmvelaState_Init::StartJob(Omvela* o) {
  ChangeState(o, OmvelaState_Job::Instance());
  return 0;
}
uint32_t OmvelaState_Job::StartPage(Omvela* o) {
  ChangeState(o, OmvelaState_Page::Instance());
  return 0;
}
uint32_t OmvelaState_Job::EndJob(Omvela* o) {
  ChangeState(o, OmvelaState_Init::Instance());
  return 0;
}
uint32_t OmvelaState_Job::StartRepeatMode(Omvela* o) {
  ChangeState(o, OmvelaState_RepMode::Instance());
  return 0;
}
uint32_t OmvelaState_Page::AddDotCount(Omvela*) { return 0; }
uint32_t OmvelaState_Page::EndPage(Omvela* o) {
  ChangeState(o, OmvelaState_Job::Instance());
  return 0;
}
uint32_t OmvelaState_RepMode::StartPage(Omvela* o) {
  ChangeState(o, OmvelaState_RepPage::Instance());
  return 0;
}
uint32_t OmvelaState_RepMode::EndRepeatMode(Omvela* o) {
  ChangeState(o, OmvelaState_Job::Instance());
  return 0;
}
uint32_t OmvelaState_RepPage::AddDotCount(Omvela*) { return 0; }
uint32_t OmvelaState_RepPage::EndPage(Omvela* o) {
  ChangeState(o, OmvelaState_RepMode::Instance());
  return 0;
}

OmvelaImpl::OmvelaImpl(std::string path, const Variant& v) : resourcePath(std::move(path)), variant(v) {
  Logger::ResetDefaultLogger();
  dictionary.Clear();
  RscLoader::Load(resourcePath, dictionary, variant);
  calculator = CalculatorFactory::CreateInstance(dictionary, variant);
}

uint32_t OmvelaImpl::GetValue(AnParamId id, void* dst, int* count) const {
  if (id == ANIDS32_AN_VERSION) {
    if (dst != nullptr && count != nullptr && *count > 0) {
      std::memcpy(dst, &variant.version, sizeof(int32_t));
      *count = 1;
    }
    return 0;
  }
  if (TypeOf(id) == ParamType::Invalid) throw InvalidArgument("unknown paramid {0}.", id);
  // A missing count or a negative capacity is a caller's mistake: refuse it
  // rather than guess how much the buffer holds.
  if (count == nullptr || *count < 0) throw InvalidArgument("invalid count for paramid {0}.", id);
  auto copy = [&](const auto& values) {
    if (!values) {
      *count = 0;
      return;
    }
    size_t n = std::min(values->size(), static_cast<size_t>(*count));
    if (dst != nullptr && n != 0) std::memcpy(dst, values->data(), n * sizeof(values->front()));
    *count = static_cast<int>(std::min<size_t>(values->size(), INT32_MAX));
  };
  switch (TypeOf(id)) {
    case ParamType::Int32:
      copy(dictionary.GetParams<int32_t>(id));
      break;
    case ParamType::Char:
      copy(dictionary.GetParams<char>(id));
      break;
    case ParamType::Float:
      copy(dictionary.GetParams<float>(id));
      break;
    case ParamType::Double:
      copy(dictionary.GetParams<double>(id));
      break;
    case ParamType::Int64:
      copy(dictionary.GetParams<int64_t>(id));
      break;
    case ParamType::Invalid:
      break;
  }
  return 0;
}

std::unique_ptr<Omvela> OmvelaFactory::CreateInstance(const std::string& path, const Variant& variant) {
  auto instance = std::make_unique<Omvela>();
  instance->implementation = std::make_unique<OmvelaImpl>(path, variant);
  return instance;
}

namespace {

template <typename StateOp, typename Action>
uint32_t Frame(Omvela* instance, StateOp stateOp, Action action) {
  if (instance == nullptr) return 2;
  try {
    if (uint32_t code = stateOp(*instance->state, instance); code != 0) return code;
    return action(*instance->implementation);
  } catch (const Except& e) {
    return e.Code();
  } catch (...) {
    return kCodeInternal;
  }
}

uint32_t NoAction(OmvelaImpl&) { return 0; }

}  // namespace

uint32_t AnCreateInstanceImpl(Omvela** instance, const char* path, const Variant& variant) {
  if (instance == nullptr || path == nullptr) return 2;
  try {
    *instance = OmvelaFactory::CreateInstance(path, variant).release();
    return 0;
  } catch (const Except& e) {
    return e.Code();
  } catch (...) {
    return kCodeInternal;
  }
}

uint32_t AnDeleteInstanceImpl(Omvela* instance) {
  delete instance;
  return 0;
}

uint32_t AnStartJobImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.StartJob(o); },
               [](OmvelaImpl& impl) {
                 impl.calculator->BeginJob();
                 return 0u;
               });
}

uint32_t AnEndJobImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.EndJob(o); },
               [](OmvelaImpl& impl) {
                 impl.calculator->CalcInkAmountPerJob();
                 return 0u;
               });
}

uint32_t AnStartPageImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.StartPage(o); }, NoAction);
}

uint32_t AnEndPageImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.EndPage(o); },
               [](OmvelaImpl& impl) {
                 impl.calculator->CalcInkAmountPerPage();
                 return 0u;
               });
}

uint32_t AnSetValueImpl(Omvela* instance, AnParamId id, const void* values, int count) {
  if (instance == nullptr) return 2;
  return instance->SetValue(id, values, count);
}

uint32_t AnGetValueImpl(Omvela* instance, AnParamId id, void* buffer, int* count) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.GetValue(o); },
               [&](OmvelaImpl& impl) { return impl.GetValue(id, buffer, count); });
}

uint32_t AnAddDotCountImpl(Omvela* instance, int inkCount, const uint64_t* counts) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.AddDotCount(o); },
               [&](OmvelaImpl& impl) {
                 impl.calculator->AddDotCount(inkCount, counts);
                 return 0u;
               });
}

uint32_t AnStartRepeatModeImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.StartRepeatMode(o); }, NoAction);
}

uint32_t AnEndRepeatModeImpl(Omvela* instance) {
  return Frame(instance, [](OmvelaState& s, Omvela* o) { return s.EndRepeatMode(o); }, NoAction);
}

}  // namespace omvela
