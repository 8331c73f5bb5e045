#include "sdk/media_service/printer_model.h"

#include <set>
#include <string>

#include "sdk/media_service/logger.h"

namespace msc {
namespace {

const std::set<std::string>& known_models() {
  static const std::set<std::string> models = {"TK-F210 Series"};
  return models;
}

}  // namespace

PseudoPrinterModel::PseudoPrinterModel(const PrinterInfo& info) : PseudoPrinterIF(info) {
  MutableInfo().name.clear();
  MutableInfo().serial.clear();
  MSC_LOG("PseudoPrinterModel", "printer model:%s", ModelName().c_str());
}

int PseudoPrinterModel::Open() { return known_models().count(ModelName()) != 0 ? 0 : -6; }

int PseudoPrinterModel::AllowPrinterCommunication() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_model_lock) return -9;
  m_model_lock = std::make_shared<PrinterModelLock>(ModelName());
  const int result = m_model_lock->AllowCommunication();
  if (result != 0) m_model_lock.reset();
  return result;
}

int PseudoPrinterModel::ForbidPrinterCommunication() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_model_lock) m_model_lock = std::make_shared<PrinterModelLock>(ModelName());
  const int result = m_model_lock->ForbidCommunication();
  // Lowered or not, this printer holds nothing afterwards: a kept object
  // would answer every later start with "already held".
  m_model_lock.reset();
  return result;
}

}  // namespace msc
