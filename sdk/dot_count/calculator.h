#pragma once

// Turns the dot counts of each page into ink per ink, adds the ink spent on
// flushing and sums a job into ANIDS32_AN_INK_AMOUNT. The three calculator
// types differ only in how they model the passes and print time of a page.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sdk/dot_count/omvela_variant.h"
#include "sdk/dot_count/param_dict.h"

namespace omvela {

class Calculator {
 public:
  virtual ~Calculator() = default;
  virtual void CalcInkAmountPerPage() = 0;
  virtual void CalcInkAmountPerJob() = 0;
  virtual void AddDotCount(int inkCount, const uint64_t* counts) = 0;
  // A new job starts without counts or page totals of an earlier one.
  virtual void BeginJob() = 0;
};

class C1Calculator : public Calculator {
 public:
  C1Calculator(ParamDict& dict, const Variant& variant) : m_dict(&dict), m_variant(variant) {}
  void CalcInkAmountPerPage() override;
  void CalcInkAmountPerJob() override;
  void AddDotCount(int inkCount, const uint64_t* counts) override;
  void BeginJob() override;

  virtual double GetPrintLength() = 0;
  virtual int32_t GetPassNum() = 0;
  virtual int64_t GetPeriodFlNum() = 0;

  // Lookups shared by the print model.
  int32_t GetInkNum() const;
  int32_t GetUnitNo() const;
  int32_t GetVsd() const;
  template <typename T>
  T GetParamPerUnit(AnParamId id) const;
  double GetParamPerVsd(AnParamId id) const;
  template <typename T>
  std::vector<T> ParseMatrix(AnParamId matrix, AnParamId rowKeys, int32_t rowKey, AnParamId columnKeys) const;
  std::vector<double> GetDotCountFactors() const;
  double GetPrintCoefficient(int dotCode) const;
  std::vector<double> GetPrintInkAmount() const;

  std::vector<double> GetStartFlInkAmount();
  std::vector<double> GetPeriodFlInkAmount();
  std::vector<double> GetIntervalFlInkAmount();
  std::vector<double> GetNvtFlInkAmount();
  std::vector<double> GetStartFlSeg(int code) const;
  std::vector<double> GetPeriodFlSeg(int code);
  std::vector<double> GetIntervalFlSeg(int code);
  std::vector<double> GetNvtFlSeg(int code) const;
  std::vector<double> GetAcValue(int code) const;
  std::vector<int32_t> GetNozzleNums() const;
  double GetImageLength() const;
  double GetImageWidth() const;
  int32_t GetPrtResY() const;
  int32_t GetCrSpeedGroupNo() const;
  double GetPassTime() const;

 protected:
  template <typename T>
  std::optional<std::vector<T>> Get(AnParamId id) const { return m_dict->GetParams<T>(id); }
  template <typename T>
  std::optional<T> First(AnParamId id) const;
  int32_t UnitPosition() const;
  int32_t Strokes(int64_t passes) const;
  double Interval() const;
  double FeedMm() const;
  std::vector<double> FlushingAmount(AnParamId numberId, std::vector<double> (C1Calculator::*shots)(int));
  std::vector<double> Shots(AnParamId table, int code) const;
  void SelectVsdShots(AnParamId perVsd, AnParamId target);
  std::vector<double> StartSeg(int code);
  std::vector<double> NvtSeg(int code);

  ParamDict* m_dict;
  Variant m_variant;
  std::vector<double> m_accumulator;
  std::vector<std::vector<double>> m_pageTotals;
};

class C1Calculator_DTF : public C1Calculator {
 public:
  using C1Calculator::C1Calculator;
  double GetPrintLength() override;
  int32_t GetPassNum() override;
  int64_t GetPeriodFlNum() override;
};

class C1Calculator_LFP : public C1Calculator {
 public:
  using C1Calculator::C1Calculator;
  double GetPrintLength() override;
  int32_t GetPassNum() override;
  int64_t GetPeriodFlNum() override;
  double GetPrintTime();
};

class C1Calculator_DTG : public C1Calculator_LFP {
 public:
  using C1Calculator_LFP::C1Calculator_LFP;
  int64_t GetPeriodFlNum() override;
  double GetPeriodFlJudgeNum();
};

class CalculatorFactory {
 public:
  static std::unique_ptr<Calculator> CreateInstance(ParamDict& dict, const Variant& variant);
};

}  // namespace omvela
