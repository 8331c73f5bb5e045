#include "sdk/media_service/printer_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <new>
#include <sstream>
#include <thread>

#include "sdk/media_service/http_receiver.h"
#include "sdk/media_service/settings.h"
#include "sdk/media_service/text_safety.h"
#include "sdk/media_service/utility.h"
#include "sdk/media_service/web_api.h"

namespace msc {
namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kPermits = 4;
constexpr size_t kModelNameLimit = 29;

// A named semaphore's system-wide name.
std::string system_name(const std::string& name) { return name.empty() || name[0] == '/' ? name : "/" + name; }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whole-file record locks of the open file description: they conflict with
// the record locks of other processes as classic ones do, but closing some
// other descriptor of the same file in this process (a second lock object,
// a reader) does not silently release them.
bool record_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Takes one permit, waiting at most until the deadline on the monotonic
// clock; false on time-out or error.
bool take_permit(sem_t* sem, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    timespec abs{};
    ::clock_gettime(CLOCK_MONOTONIC, &abs);
    const long long ns = std::max<long long>(left.count(), 0) + abs.tv_nsec;
    abs.tv_sec += static_cast<time_t>(ns / 1000000000);
    abs.tv_nsec = static_cast<long>(ns % 1000000000);
    if (::sem_clockwait(sem, CLOCK_MONOTONIC, &abs) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Creates the lock file with its own path as content if it is missing. The
// file is created exclusively and never through a symbolic link.
void ensure_lock_file(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder);
  const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw std::system_error(errno, std::generic_category(), "lock file");
  }
  const std::string content = std::filesystem::path(path).generic_string();
  const ssize_t written = ::write(fd, content.data(), content.size());
  // Other processes of this machine open the file to lock it; it holds
  // nothing but its own name, so nobody needs to execute it.
  const int mode_rc = ::fchmod(fd, 0666);
  const int close_rc = ::close(fd);
  if (written != static_cast<ssize_t>(content.size()) || mode_rc != 0 || close_rc != 0) {
    throw std::system_error(EIO, std::generic_category(), "lock file");
  }
}

}  // namespace

std::string PrinterSemaphoreName(const std::string& key) {
  if (!IsSafeNameComponent(key)) return {};
  return std::string(PrinterMutexMac::SEMAPHORE_OBJ_NAME) + key;
}

std::string PrinterLockFilePath(const std::string& key) {
  if (!IsSafeNameComponent(key)) return {};
  const std::string folder = LockFolder();
  if (folder.empty()) return {};
  return folder + "/" + PrinterMutexMac::LOCK_FILE_NAME + key;
}

std::string ModelSemaphoreName(const std::string& model) {
  static constexpr size_t kPrefix = sizeof(PrinterModelLockDefine::LOCK_OBJ_NAME) - 1;
  std::string key = model;
  if (kPrefix + key.size() >= kModelNameLimit + 1) key.resize(kModelNameLimit - kPrefix);
  if (!IsSafeNameComponent(key)) return {};
  return std::string(PrinterModelLockDefine::LOCK_OBJ_NAME) + key;
}

// ---- owner side

struct PrinterLock::Pimpl {
  sem_t* sem = SEM_FAILED;
  bool file_locked = false;
  int fd = -1;
  std::string sem_name;
  std::string lock_path;

  ~Pimpl() {
    if (fd >= 0) ::close(fd);
  }
  bool HoldsSemaphore() const { return sem != SEM_FAILED; }
  void CloseSemaphore() {
    if (sem != SEM_FAILED) ::sem_close(sem);
    sem = SEM_FAILED;
  }
  void ReleaseFileLock() {
    if (file_locked && fd >= 0) record_lock(fd, F_UNLCK);
    file_locked = false;
  }
};

PrinterLock::PrinterLock(const std::string& key) : m_key(key) {
  try {
    m_impl = std::make_unique<Pimpl>();
  } catch (const std::bad_alloc&) {
    m_status = -1;
    return;
  }
  m_impl->sem_name = PrinterSemaphoreName(key);
  m_impl->lock_path = PrinterLockFilePath(key);
  AllowPrinterCommunication();
}

PrinterLock::~PrinterLock() {
  if (!m_impl) return;
  try {
    ForbidPrinterCommunication();
  } catch (...) {
  }
  if (m_impl->HoldsSemaphore()) {
    m_impl->CloseSemaphore();
    ::sem_unlink(system_name(m_impl->sem_name).c_str());
  }
  m_impl->ReleaseFileLock();
}

void PrinterLock::AllowPrinterCommunication() {
  if (!m_impl || m_impl->sem_name.empty() || m_impl->lock_path.empty()) {
    m_status = -5;
    return;
  }
  Pimpl& p = *m_impl;
  if (p.HoldsSemaphore() || p.file_locked) {
    m_status = -9;
    return;
  }
  try {
    ensure_lock_file(p.lock_path);
    if (p.fd < 0) {
      p.fd = open_retrying(p.lock_path.c_str(), O_RDWR);
      if (p.fd < 0) {
        m_status = -9;
        return;
      }
      struct stat st {};
      if (::fstat(p.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(p.fd);
        p.fd = -1;
        m_status = -9;
        return;
      }
    }
    if (!record_lock(p.fd, F_WRLCK)) {
      // Another process owns the permission.
      m_status = -9;
      return;
    }
    p.file_locked = true;
    const std::string name = system_name(p.sem_name);
    // A semaphore an earlier owner left behind disappears with its name.
    ::sem_unlink(name.c_str());
    p.sem = ::sem_open(name.c_str(), O_CREAT, 0666, kPermits);
    if (p.sem == SEM_FAILED) {
      p.ReleaseFileLock();
      m_status = -9;
      return;
    }
    m_status = 0;
  } catch (const std::bad_alloc&) {
    p.CloseSemaphore();
    p.ReleaseFileLock();
    m_status = -1;
  } catch (const std::exception&) {
    p.CloseSemaphore();
    p.ReleaseFileLock();
    m_status = -3;
  }
}

void PrinterLock::WaitPrinterCommunication() {
  if (!m_impl || !m_impl->HoldsSemaphore()) {
    m_status = -5;
    return;
  }
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(CurrentLimits().permit_wait_ms.load());
  unsigned taken = 0;
  while (taken < kPermits && take_permit(m_impl->sem, deadline)) ++taken;
  for (unsigned i = 0; i < taken; ++i) ::sem_post(m_impl->sem);
  // A permit that did not come back in time: a holder that is stuck or died.
  m_status = taken == kPermits ? 0 : -9999;
}

void PrinterLock::ForbidPrinterCommunication() {
  if (!m_impl || !m_impl->HoldsSemaphore() || !m_impl->file_locked) {
    m_status = -5;
    return;
  }
  // No new checker finds the semaphore once its name is gone; those that
  // hold it already keep working until they give their permit back.
  ::sem_unlink(system_name(m_impl->sem_name).c_str());
  WaitPrinterCommunication();
  if (m_status != 0) return;
  m_impl->ReleaseFileLock();
  m_impl->CloseSemaphore();
  m_status = 0;
}

void PrinterLock::CheckPrinterCommunication(const std::string& key, const std::string& host, unsigned port) {
  if (!m_impl || !m_impl->file_locked) return;
  try {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(CurrentLimits().check_poll_ms.load());
    for (;;) {
      std::ostringstream headers;
      std::ostringstream body;
      HttpReceiver http;
      const int status = http.Get(host, static_cast<int>(port),
                                  web_server_api::API_PRINTER(key) + "/" + web_server_api::API_GET_ATTRIBUTES, {},
                                  headers, &body, false, 5000);
      if (status != 200) {
        m_status = -11;
        return;
      }
      const unsigned long bits = msc::stoul(body.str());
      if ((bits & 0x10) != 0) {
        WaitPrinterCommunication();
        return;
      }
      const auto now = Clock::now();
      if (now >= deadline) {
        m_status = -9999;
        return;
      }
      std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(2000), deadline - now));
    }
  } catch (...) {
    m_status = -9999;
  }
}

// ---- permit side

struct PrinterLockChecker::Pimpl {
  sem_t* sem = SEM_FAILED;
  std::string sem_name;
  std::string lock_path;
};

PrinterLockChecker::PrinterLockChecker(const std::string& key) : m_key(key) {
  m_impl = std::make_unique<Pimpl>();
  m_impl->sem_name = PrinterSemaphoreName(key);
  m_impl->lock_path = PrinterLockFilePath(key);
  (void)GetSemaphore();
}

PrinterLockChecker::PrinterLockChecker(const std::string& key, allowed_check_t) : m_key(key) {
  m_impl = std::make_unique<Pimpl>();
  m_impl->sem_name = PrinterSemaphoreName(key);
  m_impl->lock_path = PrinterLockFilePath(key);
  CheckSemaphore();
}

PrinterLockChecker::~PrinterLockChecker() { (void)CloseSemaphore(); }

namespace {

// 1: an owner holds the lock file; 0: nobody does; -1: no lock file.
int owner_present(const std::string& path) {
  const int fd = open_retrying(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  int result = 1;
  if (record_lock(fd, F_RDLCK)) {
    record_lock(fd, F_UNLCK);
    result = 0;
  }
  ::close(fd);
  return result;
}

}  // namespace

int PrinterLockChecker::GetSemaphore() {
  if (!m_impl || m_impl->sem_name.empty() || m_impl->sem != SEM_FAILED || m_impl->lock_path.empty()) return 35;
  const int owner = owner_present(m_impl->lock_path);
  if (owner <= 0) return 153;
  sem_t* sem = ::sem_open(system_name(m_impl->sem_name).c_str(), 0);
  if (sem == SEM_FAILED) return 153;
  m_allowed = true;
  if (::sem_trywait(sem) != 0) {
    ::sem_close(sem);
    return 153;
  }
  m_impl->sem = sem;
  return 0;
}

void PrinterLockChecker::CheckSemaphore() {
  if (!m_impl || m_impl->sem_name.empty() || m_impl->sem != SEM_FAILED || m_impl->lock_path.empty()) return;
  if (owner_present(m_impl->lock_path) <= 0) return;
  sem_t* sem = ::sem_open(system_name(m_impl->sem_name).c_str(), 0);
  if (sem == SEM_FAILED) return;
  m_allowed = true;
  ::sem_close(sem);
}

int PrinterLockChecker::CloseSemaphore() {
  if (!m_impl) return 35;
  if (m_impl->sem == SEM_FAILED) return 0;
  const int posted = ::sem_post(m_impl->sem);
  ::sem_close(m_impl->sem);
  m_impl->sem = SEM_FAILED;
  return posted == 0 ? 0 : 153;
}

bool PrinterLockChecker::IsMonitoringOK() const { return m_impl && m_impl->sem != SEM_FAILED; }

// ---- model flag

struct PrinterModelLock::Pimpl {
  sem_t* sem = SEM_FAILED;
  std::string name;
};

PrinterModelLock::PrinterModelLock(const std::string& model) {
  try {
    m_impl = std::make_unique<Pimpl>();
    m_impl->name = ModelSemaphoreName(model);
    m_key = m_impl->name.empty() ? std::string() : m_impl->name.substr(sizeof(PrinterModelLockDefine::LOCK_OBJ_NAME) - 1);
  } catch (...) {
    m_impl.reset();
  }
}

PrinterModelLock::~PrinterModelLock() {
  // The flag stays up: only ForbidCommunication (of any process) lowers it.
  if (m_impl && m_impl->sem != SEM_FAILED) ::sem_close(m_impl->sem);
}

PrinterModelLock::PrinterModelLock(PrinterModelLock&& other) noexcept
    : m_impl(std::move(other.m_impl)), m_key(std::move(other.m_key)) {}

PrinterModelLock& PrinterModelLock::operator=(PrinterModelLock&& other) noexcept {
  if (this != &other) {
    if (m_impl && m_impl->sem != SEM_FAILED) ::sem_close(m_impl->sem);
    m_impl = std::move(other.m_impl);
    m_key = std::move(other.m_key);
  }
  return *this;
}

int PrinterModelLock::AllowCommunication() {
  if (!m_impl || m_impl->name.empty()) return -5;
  if (m_impl->sem != SEM_FAILED) return -9;
  m_impl->sem = ::sem_open(system_name(m_impl->name).c_str(), O_CREAT, 0666, 1);
  return m_impl->sem != SEM_FAILED ? 0 : -9;
}

int PrinterModelLock::ForbidCommunication() {
  if (!m_impl || m_impl->name.empty()) return -5;
  ::sem_unlink(system_name(m_impl->name).c_str());
  if (m_impl->sem != SEM_FAILED) ::sem_close(m_impl->sem);
  m_impl->sem = SEM_FAILED;
  return 0;
}

PrinterModelLockChecker::PrinterModelLockChecker(const std::string& model) : m_name(ModelSemaphoreName(model)) {
  if (!m_name.empty()) m_key = m_name.substr(sizeof(PrinterModelLockCheckerDefine::LOCK_OBJ_NAME) - 1);
  Check();
}

void PrinterModelLockChecker::Check() {
  m_allowed = false;
  if (m_name.empty()) return;
  sem_t* sem = ::sem_open(system_name(m_name).c_str(), 0);
  if (sem == SEM_FAILED) return;
  m_allowed = true;
  ::sem_close(sem);
}

}  // namespace msc
