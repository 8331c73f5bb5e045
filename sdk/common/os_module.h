#pragma once

// Binding base of the SDK libraries that are loaded at run time by path.

#include <string>

class COSModuleBase {
 public:
  // The path is referenced, not copied: the caller keeps it alive.
  explicit COSModuleBase(const char* path);
  // Closes the library when one is loaded.
  virtual ~COSModuleBase();
  COSModuleBase(const COSModuleBase&) = delete;
  COSModuleBase& operator=(const COSModuleBase&) = delete;

  // Each binding loads with Load and looks its exports up with GetAPIPointer.
  virtual int Open() = 0;

  // The library handle: the loaded one, the path opened with lazy binding, or
  // the path's file name inside the SDK libraries folder; none on failure.
  void* Load();
  void* GetAPIPointer(const char* name) const;

  // Path of a loaded image, or of the image holding this code when `handle`
  // is none; empty when it cannot be told.
  static std::string GetModuleFileName(void* handle);
  // The SDK libraries folder beside the image that holds this code.
  static std::string GetLibraryPath();
  // The libraries folder for an image path: inside a bundle
  // (…/X.plugin/Contents/MacOS/X) its Contents/Libraries, otherwise the
  // image's own folder, where the build places every SDK library.
  static std::string LibraryFolderOfImage(const std::string& image_path);

 protected:
  void* m_handle = nullptr;
  const char* m_path = nullptr;
};
