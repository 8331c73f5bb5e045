#include "sdk/dot_count/calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sdk/dot_count/omvela_logger.h"

namespace omvela {

namespace {

constexpr double kMmPerInch = 127.0 / 5.0;

template <typename T>
int32_t PositionOf(const std::optional<std::vector<T>>& list, T value) {
  if (!list) return -1;
  auto found = std::find(list->begin(), list->end(), value);
  return found == list->end() ? -1 : static_cast<int32_t>(found - list->begin());
}

// A count of the print model must be a finite whole number: a zero feed, speed
// or pass time in the resource would otherwise turn into an undefined integer.
template <typename T>
T Whole(double value, AnParamId id) {
  if (!std::isfinite(value) || value >= static_cast<double>(std::numeric_limits<T>::max()) ||
      value <= static_cast<double>(std::numeric_limits<T>::min()))
    throw InvalidResource("{0} gives no finite pass model.", id);
  return static_cast<T>(value);
}

}  // namespace

template <typename T>
std::optional<T> C1Calculator::First(AnParamId id) const {
  auto values = Get<T>(id);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

int32_t C1Calculator::GetInkNum() const {
  auto inks = Get<int32_t>(ANIDS32_RSC_INK_ORDER);
  if (!inks || inks->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_INK_ORDER);
  return static_cast<int32_t>(inks->size());
}

int32_t C1Calculator::GetUnitNo() const {
  if (auto unit = First<int32_t>(ANIDS32_AN_PRINT_UNIT)) return *unit;
  Logger::Log(kWarn, "{} is not set. consider as 0.", ANIDS32_AN_PRINT_UNIT);
  if (auto first = First<int32_t>(ANIDS32_RSC_UNIT_LIST)) return *first;
  return -1;
}

int32_t C1Calculator::UnitPosition() const {
  return std::max(0, PositionOf(Get<int32_t>(ANIDS32_RSC_UNIT_LIST), GetUnitNo()));
}

int32_t C1Calculator::GetVsd() const {
  int32_t vsd = 0;
  auto unitVsd = Get<int32_t>(ANIDS32_RSC_UNIT_VSD);
  if (unitVsd && !unitVsd->empty()) {
    vsd = unitVsd->at(static_cast<size_t>(UnitPosition()));
  } else {
    vsd = First<int32_t>(ANIDS32_AN_PRINT_VSD).value_or(0);
  }
  auto list = Get<int32_t>(ANIDS32_RSC_VSD_LIST);
  if (!list || list->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_VSD_LIST);
  if (PositionOf(list, vsd) >= 0) return vsd;
  Logger::Log(kWarn, "{}:{} is invalid. Regard as {}.", ANIDS32_AN_PRINT_VSD, vsd, list->front());
  return list->front();
}

template <typename T>
T C1Calculator::GetParamPerUnit(AnParamId id) const {
  auto table = Get<T>(id);
  if (!table || table->empty()) throw InvalidResource("{0} is empty.", id);
  auto position = static_cast<size_t>(UnitPosition());
  if (table->size() <= position) throw InvalidResource("size mismatch between {0} and {1}.", id, ANIDS32_RSC_UNIT_LIST);
  return (*table)[position];
}

double C1Calculator::GetParamPerVsd(AnParamId id) const {
  auto table = Get<double>(id);
  if (!table || table->empty()) throw InvalidResource("{0} is empty.", id);
  int32_t position = std::max(0, PositionOf(Get<int32_t>(ANIDS32_RSC_VSD_LIST), GetVsd()));
  return table->at(static_cast<size_t>(position));
}

template <typename T>
std::vector<T> C1Calculator::ParseMatrix(AnParamId matrix, AnParamId rowKeys, int32_t rowKey,
                                         AnParamId columnKeys) const {
  auto values = Get<T>(matrix);
  auto rows = Get<int32_t>(rowKeys);
  auto columns = Get<int32_t>(columnKeys);
  if (!values || !rows || !columns || columns->empty()) return {};
  size_t row = static_cast<size_t>(std::max(0, PositionOf(rows, rowKey)));
  size_t width = columns->size();
  if (values->size() < (row + 1) * width) throw InvalidResource("size mismatch between {0} and {1}.", matrix, rowKeys);
  return std::vector<T>(values->begin() + static_cast<std::ptrdiff_t>(row * width),
                        values->begin() + static_cast<std::ptrdiff_t>((row + 1) * width));
}

void C1Calculator::AddDotCount(int inkCount, const uint64_t* counts) {
  int32_t vsd = GetVsd();
  auto codes = Get<int32_t>(ANIDS32_RSC_DOT_CODES);
  int32_t p1 = PositionOf(codes, vsd * 256 + 1);
  int32_t p2 = PositionOf(codes, vsd * 256 + 2);
  int32_t p3 = PositionOf(codes, vsd * 256 + 3);
  size_t inks = static_cast<size_t>(GetInkNum());
  size_t dots = codes ? codes->size() : 0;
  if (m_accumulator.size() < dots * inks) m_accumulator.resize(dots * inks, 0.0);
  size_t m = inkCount < 0 ? inks : std::min(inks, static_cast<size_t>(inkCount));
  auto order = Get<int32_t>(ANIDS32_AN_INK_ORDER);
  if (!order || order->size() != inks)
    throw InvalidResource("{0} is empty or size mismatch to {1}.", ANIDS32_AN_INK_ORDER, ANIDS32_RSC_INK_ORDER);
  if (m != 0 && counts == nullptr) throw InvalidArgument("dot counts missing.");
  auto resourceInks = Get<int32_t>(ANIDS32_RSC_INK_ORDER);
  // Every ink is matched before any count is added: a refused call leaves the
  // page's counts as they were.
  std::vector<size_t> positions(m);
  for (size_t i = 0; i < m; ++i) {
    int32_t j = PositionOf(resourceInks, (*order)[i]);
    if (j < 0) throw InvalidResource("");
    positions[i] = static_cast<size_t>(j);
  }
  for (size_t i = 0; i < m; ++i) {
    size_t j = positions[i];
    if (p1 >= 0) m_accumulator[size_t(p1) * inks + j] += static_cast<double>(counts[3 * i + 2]);
    if (p2 >= 0) m_accumulator[size_t(p2) * inks + j] += static_cast<double>(counts[3 * i + 1]);
    if (p3 >= 0) m_accumulator[size_t(p3) * inks + j] += static_cast<double>(counts[3 * i]);
  }
}

std::vector<double> C1Calculator::GetDotCountFactors() const {
  size_t inks = static_cast<size_t>(GetInkNum());
  std::optional<std::vector<double>> factors;
  auto perUnit = m_variant.unit_dot_factor ? Get<double>(ANIDS32_RSC_UNIT_DOT_FACTOR) : std::nullopt;
  if (perUnit) {
    size_t from = static_cast<size_t>(UnitPosition()) * inks;
    if (perUnit->size() < from + inks)
      throw InvalidResource("size mismatch between {0} and {1}.", ANIDS32_RSC_UNIT_DOT_FACTOR, ANIDS32_RSC_UNIT_LIST);
    factors = std::vector<double>(perUnit->begin() + static_cast<std::ptrdiff_t>(from),
                                  perUnit->begin() + static_cast<std::ptrdiff_t>(from + inks));
  } else {
    factors = Get<double>(ANIDS32_RSC_DOT_FACTOR);
  }
  if (!factors || factors->empty()) return std::vector<double>(inks, 1.0);
  return *factors;
}

double C1Calculator::GetPrintCoefficient(int dotCode) const {
  int32_t mode = First<int32_t>(ANIDS32_AN_SPECIAL_PRINT_MODE).value_or(0);
  size_t s = static_cast<size_t>(std::max(0, PositionOf(Get<int32_t>(ANIDS32_RSC_SPECIAL_MODE_LIST), mode)));
  auto table = Get<double>(ANIDS32_RSC_PRINT_COEF);
  if (!table || table->empty()) return 1.0;
  if (dotCode & 0x8000) return 1.0;
  int size = dotCode & 0xFF;
  if (size == 0) {
    Logger::Log(kError, "Not support dotSize {}", dotCode);
    return 1.0;
  }
  size_t index = s * 3 + static_cast<size_t>(size - 1);
  return index < table->size() ? (*table)[index] : 1.0;
}

std::vector<double> C1Calculator::GetPrintInkAmount() const {
  size_t inks = static_cast<size_t>(GetInkNum());
  auto codes = Get<int32_t>(ANIDS32_RSC_DOT_CODES);
  if (!codes || codes->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_DOT_CODES);
  auto weights = Get<double>(ANIDS32_RSC_DOT_WEIGHT);
  if (!weights || weights->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_DOT_WEIGHT);
  size_t dots = codes->size();
  std::vector<double> count = m_accumulator;
  if (count.size() < dots * inks) count.assign(dots * inks, 0.0);
  std::vector<double> factors = GetDotCountFactors();
  std::vector<double> amount(inks, 0.0);
  for (size_t j = 0; j < inks; ++j) {
    for (size_t k = 0; k < dots; ++k) {
      amount[j] += count[k * inks + j] * weights->at(k * inks + j) * GetPrintCoefficient((*codes)[k]) * factors.at(j);
    }
  }
  return amount;
}

void C1Calculator::CalcInkAmountPerPage() {
  size_t inks = static_cast<size_t>(GetInkNum());
  std::vector<std::vector<double>> parts;
  parts.push_back(GetPrintInkAmount());
  parts.push_back(GetPeriodFlInkAmount());
  if (First<int32_t>(ANIDS32_AN_CALC_TYPE) == 2) parts.push_back(GetStartFlInkAmount());
  std::vector<double> total(inks, 0.0);
  for (const auto& part : parts) {
    if (part.size() != inks) throw Except(kCodeInternal, std::string("{148E4225-D4F0-4B6C-9D43-699EABA38C65}"));
    for (size_t j = 0; j < inks; ++j) total[j] += part[j];
  }
  m_accumulator.clear();
  m_pageTotals.push_back(std::move(total));
}

void C1Calculator::CalcInkAmountPerJob() {
  // Everything is computed aside first: a failure leaves no figures of an
  // earlier job behind for the caller to mistake for this one's.
  try {
    size_t inks = static_cast<size_t>(GetInkNum());
    std::vector<double> total(inks, 0.0);
    for (const auto& page : m_pageTotals)
      for (size_t j = 0; j < inks && j < page.size(); ++j) total[j] += page[j];
    std::vector<std::vector<double>> parts;
    if (First<int32_t>(ANIDS32_AN_CALC_TYPE) != 2) parts.push_back(GetStartFlInkAmount());
    parts.push_back(GetIntervalFlInkAmount());
    parts.push_back(GetNvtFlInkAmount());
    for (const auto& part : parts) {
      if (part.size() != inks) throw Except(kCodeInternal, std::string("{D8CCAAD2-1857-43E9-BE81-8EB891F9F437}"));
      for (size_t j = 0; j < inks; ++j) total[j] += part[j];
    }
    auto gravity = Get<double>(ANIDS32_RSC_INK_GRAVITY);
    if (!gravity || gravity->size() != inks)
      throw InvalidResource("{0} is empty or size mismatch to {1}.", ANIDS32_RSC_INK_GRAVITY, ANIDS32_RSC_INK_ORDER);
    auto order = Get<int32_t>(ANIDS32_AN_INK_ORDER);
    if (!order || order->size() != inks)
      throw InvalidResource("{0} is empty or size mismatch to {1}.", ANIDS32_AN_INK_ORDER, ANIDS32_RSC_INK_ORDER);
    auto resourceInks = Get<int32_t>(ANIDS32_RSC_INK_ORDER);
    std::vector<int32_t> result;
    for (int32_t code : *order) {
      int32_t j = PositionOf(resourceInks, code);
      if (j < 0) {
        result.push_back(0);
        continue;
      }
      double amount = total[size_t(j)] / 1000000000.0 / (*gravity)[size_t(j)];
      result.push_back(Whole<int32_t>(std::round(amount * 100.0), ANIDS32_RSC_INK_GRAVITY));
    }
    m_dict->SetParams(ANIDS32_AN_INK_AMOUNT, result.data(), result.size());
    m_pageTotals.clear();
  } catch (...) {
    m_dict->SetParams(ANIDS32_AN_INK_AMOUNT, static_cast<const int32_t*>(nullptr), 0);
    throw;
  }
}

void C1Calculator::BeginJob() {
  m_accumulator.clear();
  m_pageTotals.clear();
}

std::vector<int32_t> C1Calculator::GetNozzleNums() const {
  auto nums = Get<int32_t>(ANIDS32_RSC_NOZZLE_NUMS);
  if (nums) return *nums;
  auto one = First<int32_t>(ANIDS32_RSC_NOZZLE_NUM);
  if (!one) throw InvalidResource("{0} is empty.", ANIDS32_RSC_NOZZLE_NUM);
  return std::vector<int32_t>(static_cast<size_t>(GetInkNum()), *one);
}

std::vector<double> C1Calculator::GetAcValue(int code) const {
  auto row = ParseMatrix<double>(ANIDS32_RSC_DOT_WEIGHT, ANIDS32_RSC_DOT_CODES, code, ANIDS32_RSC_INK_ORDER);
  if (row.empty()) return std::vector<double>(static_cast<size_t>(GetInkNum()), 0.0);
  return row;
}

std::vector<double> C1Calculator::Shots(AnParamId table, int code) const {
  auto row = ParseMatrix<int32_t>(table, ANIDS32_RSC_FL_CODES, code, ANIDS32_RSC_INK_ORDER);
  if (row.empty()) return std::vector<double>(static_cast<size_t>(GetInkNum()), 0.0);
  return std::vector<double>(row.begin(), row.end());
}

void C1Calculator::SelectVsdShots(AnParamId perVsd, AnParamId target) {
  if (!m_variant.vsd_flushing_tables) return;
  auto tables = Get<int32_t>(perVsd);
  if (!tables || tables->empty()) return;
  size_t q = static_cast<size_t>(std::max(0, PositionOf(Get<int32_t>(ANIDS32_RSC_VSD_LIST), GetVsd())));
  auto codes = Get<int32_t>(ANIDS32_RSC_FL_CODES);
  size_t f = codes ? codes->size() : 0;
  size_t size = f * static_cast<size_t>(GetInkNum());
  if (tables->size() < (q + 1) * size) throw InvalidResource("size mismatch between {0} and {1}.", perVsd, ANIDS32_RSC_VSD_LIST);
  m_dict->SetParams(target, size == 0 ? nullptr : tables->data() + q * size, size);
}

std::vector<double> C1Calculator::GetStartFlSeg(int code) const { return Shots(ANIDS32_RSC_START_FL_SEG, code); }
std::vector<double> C1Calculator::StartSeg(int code) { return GetStartFlSeg(code); }
std::vector<double> C1Calculator::NvtSeg(int code) { return GetNvtFlSeg(code); }
std::vector<double> C1Calculator::GetNvtFlSeg(int code) const { return Shots(ANIDS32_RSC_NVT_FL_SEG, code); }

std::vector<double> C1Calculator::GetPeriodFlSeg(int code) {
  SelectVsdShots(ANIDS32_RSC_VSD_PERIOD_FL_SEG, ANIDS32_RSC_PERIOD_FL_SEG);
  return Shots(ANIDS32_RSC_PERIOD_FL_SEG, code);
}

std::vector<double> C1Calculator::GetIntervalFlSeg(int code) {
  SelectVsdShots(ANIDS32_RSC_VSD_INTERVAL_FL_SEG, ANIDS32_RSC_INTERVAL_FL_SEG);
  return Shots(ANIDS32_RSC_INTERVAL_FL_SEG, code);
}

std::vector<double> C1Calculator::FlushingAmount(AnParamId numberId, std::vector<double> (C1Calculator::*shots)(int)) {
  bool periodic = numberId == 0;
  double n = periodic ? 0.0 : static_cast<double>(First<int32_t>(numberId).value_or(0));
  std::vector<int32_t> nozzles = GetNozzleNums();
  size_t inks = static_cast<size_t>(GetInkNum());
  auto codes = Get<int32_t>(ANIDS32_RSC_FL_CODES);
  if (!codes || codes->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_FL_CODES);
  if (periodic) n = static_cast<double>(GetPeriodFlNum());
  std::vector<double> amount(inks, 0.0);
  for (int32_t code : *codes) {
    std::vector<double> s = (this->*shots)(code);
    std::vector<double> perDot = GetAcValue(code);
    for (size_t j = 0; j < inks; ++j) amount[j] += nozzles.at(j) * s.at(j) * perDot.at(j) * n;
  }
  return amount;
}

std::vector<double> C1Calculator::GetStartFlInkAmount() {
  return FlushingAmount(ANIDS32_RSC_START_FL_NUM, &C1Calculator::StartSeg);
}
std::vector<double> C1Calculator::GetIntervalFlInkAmount() {
  return FlushingAmount(ANIDS32_RSC_INTERVAL_FL_NUM, &C1Calculator::GetIntervalFlSeg);
}
std::vector<double> C1Calculator::GetNvtFlInkAmount() { return FlushingAmount(ANIDS32_RSC_NVT_FL_NUM, &C1Calculator::NvtSeg); }
std::vector<double> C1Calculator::GetPeriodFlInkAmount() { return FlushingAmount(0, &C1Calculator::GetPeriodFlSeg); }

// A page size in mm from its size in source pixels and the source resolution.
static double SizeMm(AnParamId sizeId, const char* missing,
                     std::optional<int32_t> size, std::optional<int32_t> resolution) {
  if (!size || *size < 0) {
    Logger::Log(kWarn, "{} is not set. consider as 0.", sizeId);
    return 0.0;
  }
  if (!resolution || *resolution <= 0) throw InvalidArgument(missing);
  return static_cast<double>(*size) / *resolution * kMmPerInch;
}

double C1Calculator::GetImageLength() const {
  return SizeMm(ANIDS32_AN_IMAGE_SIZE_Y, "Source resolution y is not set.",
                First<int32_t>(ANIDS32_AN_IMAGE_SIZE_Y), First<int32_t>(ANIDS32_AN_SOURCE_RESOLUTION_Y));
}

double C1Calculator::GetImageWidth() const {
  return SizeMm(ANIDS32_AN_IMAGE_SIZE_X, "Source resolution x is not set.",
                First<int32_t>(ANIDS32_AN_IMAGE_SIZE_X), First<int32_t>(ANIDS32_AN_SOURCE_RESOLUTION_X));
}

int32_t C1Calculator::GetPrtResY() const {
  auto alt = Get<int32_t>(ANIDS32_RSC_PRT_RES_Y_ALT);
  if (alt && !alt->empty()) return GetParamPerUnit<int32_t>(ANIDS32_RSC_PRT_RES_Y_ALT);
  return GetParamPerUnit<int32_t>(ANIDS32_RSC_PRT_RES_Y);
}

double C1Calculator::FeedMm() const {
  return static_cast<double>(GetParamPerUnit<int32_t>(ANIDS32_RSC_FEED_DOTS)) / GetPrtResY() * kMmPerInch;
}

int32_t C1Calculator::GetCrSpeedGroupNo() const { return GetParamPerUnit<int32_t>(ANIDS32_RSC_CR_SPEED_GROUP); }

double C1Calculator::GetPassTime() const {
  int32_t group = GetCrSpeedGroupNo();
  auto groups = Get<int32_t>(ANIDS32_RSC_CR_SPEED_GROUP_LIST);
  size_t gi = static_cast<size_t>(std::max(0, PositionOf(groups, group)));
  size_t nG = groups ? groups->size() : 0;
  int32_t rate = First<int32_t>(ANIDS32_AN_CRS_RATE).value_or(100);
  auto rates = Get<int32_t>(ANIDS32_RSC_CRS_RATE_LIST);
  size_t ri = static_cast<size_t>(std::max(0, PositionOf(rates, rate)));
  size_t nR = rates ? rates->size() : 0;
  int32_t mode = First<int32_t>(ANIDS32_AN_SPECIAL_PRINT_MODE).value_or(0);
  auto modes = Get<int32_t>(ANIDS32_RSC_SPECIAL_MODE_LIST);
  size_t si = static_cast<size_t>(std::max(0, PositionOf(modes, mode)));
  size_t nS = modes ? modes->size() : 0;
  auto times = Get<double>(ANIDS32_RSC_PASS_TIME);
  if (!times || times->empty()) throw InvalidResource("{0} is empty.", ANIDS32_RSC_PASS_TIME);
  if (times->size() < nR * nG * nS)
    throw InvalidResource("size mismatch between {0}, {1}, {2} and {3}.", ANIDS32_RSC_PASS_TIME,
                          ANIDS32_RSC_CR_SPEED_GROUP_LIST, ANIDS32_RSC_CRS_RATE_LIST, ANIDS32_RSC_SPECIAL_MODE_LIST);
  return times->at((si * nG + gi) * nR + ri);
}

int32_t C1Calculator::Strokes(int64_t passes) const {
  bool bidirectional = First<int32_t>(ANIDS32_AN_PRINT_BI_DIRECTION) == 1;
  return Whole<int32_t>(static_cast<double>(bidirectional ? passes : passes * 2), ANIDS32_RSC_FEED_DOTS);
}

double C1Calculator::Interval() const { return First<double>(ANIDS32_RSC_PERIOD_FL_INTERVAL).value_or(0.0); }

double C1Calculator_DTF::GetPrintLength() { return GetImageLength(); }

int32_t C1Calculator_DTF::GetPassNum() {
  double length = GetPrintLength();
  double feed = FeedMm();
  double k = 0.0;
  try {
    k = GetParamPerUnit<double>(ANIDS32_RSC_BAND_PASS_NUM_F);
  } catch (...) {
    k = GetParamPerUnit<int32_t>(ANIDS32_RSC_BAND_PASS_NUM);
  }
  return Whole<int32_t>(std::trunc(std::ceil(length / feed) + k - 1), ANIDS32_RSC_FEED_DOTS);
}

int64_t C1Calculator_DTF::GetPeriodFlNum() {
  int64_t strokes = Strokes(GetPassNum());
  double per = std::floor(Interval() / GetPassTime());
  // A pass time of 0 or an interval shorter than a pass: once per stroke.
  if (!(per >= 1.0)) per = 1.0;
  if (per > static_cast<double>(strokes)) return 0;
  return strokes / static_cast<int64_t>(per);
}

double C1Calculator_LFP::GetPrintLength() {
  double length = GetImageLength();
  auto gap = First<double>(ANIDS32_RSC_REPEAT_GAP);
  auto count = First<int32_t>(ANIDS32_RSC_REPEAT_NUM);
  if (gap && count) length += *gap * (*count - 1);
  return length;
}

int32_t C1Calculator_LFP::GetPassNum() {
  return Whole<int32_t>(std::trunc(std::ceil(GetPrintLength() / FeedMm())), ANIDS32_RSC_FEED_DOTS);
}

double C1Calculator_LFP::GetPrintTime() {
  double margin = First<double>(ANIDS32_RSC_CR_MARGIN).value_or(0.0);
  double speed = GetParamPerVsd(ANIDS32_RSC_CR_SPEED);
  return Strokes(GetPassNum()) * ((GetImageWidth() + margin) / speed);
}

int64_t C1Calculator_LFP::GetPeriodFlNum() {
  // Without an interval the printer does no periodic flushing.
  double interval = Interval();
  if (!(interval > 0.0)) return 0;
  return Whole<int64_t>(std::trunc(GetPrintTime() / interval), ANIDS32_RSC_CR_SPEED);
}

double C1Calculator_DTG::GetPeriodFlJudgeNum() {
  double turn = GetParamPerVsd(ANIDS32_RSC_TURN_TIME_A) + GetParamPerVsd(ANIDS32_RSC_TURN_TIME_B);
  auto unitTurn = Get<double>(ANIDS32_RSC_UNIT_TURN_TIME);
  if (unitTurn && !unitTurn->empty()) turn = GetParamPerUnit<double>(ANIDS32_RSC_UNIT_TURN_TIME) * 1000.0;
  double speed = GetParamPerVsd(ANIDS32_RSC_CR_SPEED);
  double width = GetImageWidth();
  double edge = 2.0 * First<double>(ANIDS32_RSC_CR_EDGE_LEN).value_or(0.0);
  double margin = First<double>(ANIDS32_RSC_CR_MARGIN).value_or(0.0);
  return std::trunc((Interval() * speed + width - edge) / ((turn / 1000.0 * speed + width + margin) * 2.0) + 1.0);
}

int64_t C1Calculator_DTG::GetPeriodFlNum() {
  if (!(Interval() > 0.0)) return 0;
  double judge = GetPeriodFlJudgeNum();
  // A judgement of no whole stroke means no periodic flushing, not a division by zero.
  if (!(judge >= 1.0)) return 0;
  int64_t j = Whole<int64_t>(judge, ANIDS32_RSC_CR_SPEED);
  int64_t passes = GetPassNum();
  bool bidirectional = First<int32_t>(ANIDS32_AN_PRINT_BI_DIRECTION) == 1;
  return bidirectional ? passes / (2 * j) + 1 : passes / j + 1;
}

std::unique_ptr<Calculator> CalculatorFactory::CreateInstance(ParamDict& dict, const Variant& variant) {
  auto type = dict.GetParams<int32_t>(ANIDS32_AN_CALC_TYPE);
  int32_t value = type && !type->empty() ? type->front() : 0;
  switch (value) {
    case 0:
      return std::make_unique<C1Calculator_DTF>(dict, variant);
    case 1:
      return std::make_unique<C1Calculator_LFP>(dict, variant);
    case 2:
      return std::make_unique<C1Calculator_DTG>(dict, variant);
    default:
      throw InvalidResource("{0} is not support calculator type.", value);
  }
}

template int32_t C1Calculator::GetParamPerUnit<int32_t>(AnParamId) const;
template double C1Calculator::GetParamPerUnit<double>(AnParamId) const;

}  // namespace omvela
