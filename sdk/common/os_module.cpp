#include "sdk/common/os_module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>

COSModuleBase::COSModuleBase(const char* path) : m_path(path) {}

COSModuleBase::~COSModuleBase() {
  if (m_handle != nullptr) ::dlclose(m_handle);
}

void* COSModuleBase::Load() {
  if (m_handle != nullptr) return m_handle;
  if (m_path == nullptr) return nullptr;
  m_handle = ::dlopen(m_path, RTLD_LAZY);
  if (m_handle != nullptr) return m_handle;

  const std::string folder = GetLibraryPath();
  if (folder.empty()) return nullptr;
  const std::string path(m_path);
  const size_t slash = path.rfind('/');
  const std::string candidate = folder + (slash == std::string::npos ? "/" + path : path.substr(slash));
  m_handle = ::dlopen(candidate.c_str(), RTLD_LAZY);
  return m_handle;
}

void* COSModuleBase::GetAPIPointer(const char* name) const {
  if (name == nullptr || m_handle == nullptr) return nullptr;
  return ::dlsym(m_handle, name);
}

std::string COSModuleBase::GetModuleFileName(void* handle) {
  if (handle != nullptr) {
    // The loader's own record of the image stands in for walking the image
    // list and comparing handles.
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
    if (map->l_name[0] != '\0') return map->l_name;
  } else {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&COSModuleBase::GetModuleFileName), &info) == 0 ||
        info.dli_fname == nullptr) {
      return {};
    }
    if (info.dli_fname[0] == '/') return info.dli_fname;
  }
  // The program itself: the loader knows it only by the name it was started
  // with, which need not be a path.
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string COSModuleBase::LibraryFolderOfImage(const std::string& image_path) {
  if (image_path.empty()) return {};
  const size_t bundle = image_path.rfind("/Contents/MacOS/");
  if (bundle != std::string::npos) return image_path.substr(0, bundle) + "/Contents/Libraries";
  const size_t slash = image_path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : image_path.substr(0, slash);
}

std::string COSModuleBase::GetLibraryPath() { return LibraryFolderOfImage(GetModuleFileName(nullptr)); }
