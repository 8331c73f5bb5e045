#include "sdk/common/os_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

struct OpenMode {
  const char* stdio_text;  // what fdopen receives ("t" is the default on POSIX)
  int access;              // O_RDONLY, O_WRONLY or O_RDWR
  bool creates;
  bool truncates;
  bool appends;
  bool reads;
  bool writes;
};

// Indexed by open-mode code. The "+" modes that start by emptying the file
// (w+, wb+, wt+) serve both directions, as their C library modes do.
constexpr OpenMode kModes[16] = {
    {nullptr, 0, false, false, false, false, false},
    {"r", O_RDONLY, false, false, false, true, false},
    {"w", O_WRONLY, true, true, false, false, true},
    {"r+", O_RDWR, false, false, false, true, true},
    {"w+", O_RDWR, true, true, false, true, true},
    {"a+", O_RDWR, true, false, true, true, true},
    {"rb", O_RDONLY, false, false, false, true, false},
    {"wb", O_WRONLY, true, true, false, false, true},
    {"rb+", O_RDWR, false, false, false, true, true},
    {"wb+", O_RDWR, true, true, false, true, true},
    {"ab+", O_RDWR, true, false, true, true, true},
    {"r", O_RDONLY, false, false, false, true, false},
    {"w", O_WRONLY, true, true, false, false, true},
    {"r+", O_RDWR, false, false, false, true, true},
    {"w+", O_RDWR, true, true, false, true, true},
    {"a+", O_RDWR, true, false, true, true, true},
};

const OpenMode* mode_of(int8_t code) { return code >= 1 && code <= 15 ? &kModes[code] : nullptr; }

// O_NOFOLLOW refuses a symbolic link in the last component; O_NONBLOCK keeps
// a FIFO planted under a file's name from blocking the open, and the regular
// file check then refuses it.
int open_descriptor(const char* path, const OpenMode& mode) {
  const int base = mode.access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (mode.appends ? O_APPEND : 0);
  int fd = -1;
  if (mode.creates) {
    // A file that does not exist yet is created exclusively, so no name can
    // be slipped in between the check and the creation.
    fd = ::open(path, base | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) fd = ::open(path, base);
  } else {
    fd = ::open(path, base);
  }
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  if (mode.truncates && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

COSFile::COSFile() = default;

COSFile::COSFile(const char* path, int8_t mode) : m_mode(mode), m_path(path) {}

COSFile::~COSFile() { Close(); }

int COSFile::Open() {
  if (m_path == nullptr) return 0;
  Close();
  const OpenMode* mode = mode_of(m_mode);
  if (mode == nullptr) return 0;
  const int fd = open_descriptor(m_path, *mode);
  if (fd < 0) return 0;
  m_stream = ::fdopen(fd, mode->stdio_text);
  if (m_stream == nullptr) {
    ::close(fd);
    return 0;
  }
  return 1;
}

int COSFile::Open(const char* path, int8_t mode) {
  m_path = path;
  m_mode = mode;
  return Open();
}

void COSFile::Close() {
  if (m_stream != nullptr) {
    std::fclose(m_stream);
    m_stream = nullptr;
  }
}

int COSFile::IsOpen() const { return m_stream != nullptr ? 1 : 0; }

size_t COSFile::Read(void* buffer, size_t length) {
  const OpenMode* mode = mode_of(m_mode);
  if (buffer == nullptr || m_stream == nullptr || mode == nullptr || !mode->reads) return 0;
  return std::fread(buffer, 1, length, m_stream);
}

size_t COSFile::Write(const void* buffer, size_t length) {
  const OpenMode* mode = mode_of(m_mode);
  if (buffer == nullptr || m_stream == nullptr || mode == nullptr || !mode->writes) return 0;
  return std::fwrite(buffer, 1, length, m_stream);
}

int COSFile::FilePuts(const char* text, int /*unused*/) {
  if (text == nullptr || m_stream == nullptr) return 0;
  return std::fputs(text, m_stream);
}

long COSFile::Tell() const {
  if (m_stream == nullptr) return -1;
  return std::ftell(m_stream);
}

int COSFile::Seek(long offset, int origin) {
  if (m_stream == nullptr) return -1;
  return std::fseek(m_stream, offset, origin);
}

uint32_t COSFile::GetLength(const char* path) {
  if (path == nullptr) return 0;
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return 0;
  if (file.Seek(0, SEEK_END) != 0) return 0;
  const long end = file.Tell();
  if (end < 0) return 0;
  return static_cast<uint32_t>(static_cast<unsigned long>(end));
}

int CheckFileAndFolder(const char* path) {
  if (path == nullptr) return 0;
  struct stat st{};
  if (::stat(path, &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) return 1;
  if (S_ISDIR(st.st_mode)) return 2;
  return 0;
}

bool IsFile(const char* path) { return CheckFileAndFolder(path) == 1; }

bool IsFolder(const char* path) { return CheckFileAndFolder(path) == 2; }

bool IsPrivateFolder(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat st{};
  if (::lstat(path, &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool IsPrivateFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  struct stat st{};
  if (::lstat(path, &st) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}
