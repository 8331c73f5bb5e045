#pragma once

// Inter-process agreement on who may talk to a printer.
//
// Per printer (keyed by its serial number): PrinterLock is the owner side. It
// holds an exclusive record lock on a lock file and a named semaphore of four
// permits; other processes talk to the printer only while they hold a permit
// (PrinterLockChecker). Withdrawing the permission waits until the permits
// are back, but never longer than the configured limit: a permit taken by a
// process that died is never returned, because a named semaphore keeps it.
//
// Per model: PrinterModelLock raises a system-wide flag by creating a named
// semaphore and lowers it by removing the name; PrinterModelLockChecker tests
// it.
//
// The serial and the model name come from the management server's printer
// list, so they are checked (text_safety.h) before any path or semaphore name
// is built from them: an unusable key leaves the object unprepared (-5).

#include <semaphore.h>

#include <memory>
#include <string>

namespace msc {

namespace PrinterMutexMac {
inline constexpr char SEMAPHORE_OBJ_NAME[] = "Global_DeckAPILock_";
inline constexpr char LOCK_FILE_NAME[] = "DeckAPILockFile_";
}  // namespace PrinterMutexMac
namespace PrinterLockCheckerMac {
inline constexpr char SEMAPHORE_OBJ_NAME[] = "Global_DeckAPILock_";
inline constexpr char LOCK_FILE_NAME[] = "DeckAPILockFile_";
}  // namespace PrinterLockCheckerMac
namespace PrinterModelLockDefine {
inline constexpr char LOCK_OBJ_NAME[] = "_DeckAPI_";
}  // namespace PrinterModelLockDefine
namespace PrinterModelLockCheckerDefine {
inline constexpr char LOCK_OBJ_NAME[] = "_DeckAPI_";
}  // namespace PrinterModelLockCheckerDefine

// The system-wide names of a key; empty when the key cannot be used.
std::string PrinterSemaphoreName(const std::string& key);
std::string PrinterLockFilePath(const std::string& key);
std::string ModelSemaphoreName(const std::string& model);

class PrinterLock {
 public:
  // Grants the permission at once; Status() tells how that went.
  explicit PrinterLock(const std::string& key);
  virtual ~PrinterLock();
  PrinterLock(const PrinterLock&) = delete;
  PrinterLock& operator=(const PrinterLock&) = delete;

  void AllowPrinterCommunication();
  void ForbidPrinterCommunication();
  void WaitPrinterCommunication();
  // Polls the management application until it reports attribute bit 0x10,
  // then waits for the permits.
  void CheckPrinterCommunication(const std::string& key, const std::string& host, unsigned port);

  int Status() const { return m_status; }

 private:
  struct Pimpl;
  std::unique_ptr<Pimpl> m_impl;
  std::string m_key;
  int m_status = 0;
};

class PrinterLockChecker {
 public:
  struct allowed_check_t {};

  explicit PrinterLockChecker(const std::string& key);
  PrinterLockChecker(const std::string& key, allowed_check_t);
  virtual ~PrinterLockChecker();
  PrinterLockChecker(const PrinterLockChecker&) = delete;
  PrinterLockChecker& operator=(const PrinterLockChecker&) = delete;

  int GetSemaphore();
  void CheckSemaphore();
  int CloseSemaphore();
  bool IsMonitoringOK() const;
  bool IsAllowedMonitoring() const { return m_allowed; }

 private:
  struct Pimpl;
  std::string m_key;
  std::unique_ptr<Pimpl> m_impl;
  bool m_allowed = false;
};

class PrinterModelLock {
 public:
  explicit PrinterModelLock(const std::string& model);
  virtual ~PrinterModelLock();
  PrinterModelLock(PrinterModelLock&& other) noexcept;
  PrinterModelLock& operator=(PrinterModelLock&& other) noexcept;

  int AllowCommunication();
  int ForbidCommunication();

 private:
  struct Pimpl;
  std::unique_ptr<Pimpl> m_impl;
  std::string m_key;
};

class PrinterModelLockChecker {
 public:
  explicit PrinterModelLockChecker(const std::string& model);
  virtual ~PrinterModelLockChecker() = default;
  PrinterModelLockChecker(PrinterModelLockChecker&&) noexcept = default;
  PrinterModelLockChecker& operator=(PrinterModelLockChecker&&) noexcept = default;

  void Check();
  bool IsAllowedMonitoring() const { return m_allowed; }

 private:
  std::string m_key;
  std::string m_name;
  bool m_allowed = false;
};

}  // namespace msc
