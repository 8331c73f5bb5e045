# Every third-party library comes from Debian 12 packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)

pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
pkg_check_modules(DMTX REQUIRED IMPORTED_TARGET libdmtx)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
# qpdf 11 warns in every file that includes it unless told how far its
# PointerHolder-to-shared_ptr transition goes; 4: std::shared_ptr only.
set_property(TARGET PkgConfig::QPDF APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS POINTERHOLDER_TRANSITION=4)
pkg_check_modules(CLIPPER REQUIRED IMPORTED_TARGET polyclipping)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(MUPDF REQUIRED IMPORTED_TARGET mupdf)
# Debian ships MuPDF as a static library only: what its .pc lists as private
# belongs to the link interface of every user, and HarfBuzz, which the .pc
# forgets, too.
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
set(mupdf_private_libraries ${MUPDF_STATIC_LIBRARIES})
list(REMOVE_ITEM mupdf_private_libraries mupdf)
set_property(TARGET PkgConfig::MUPDF APPEND PROPERTY INTERFACE_LINK_DIRECTORIES ${MUPDF_STATIC_LIBRARY_DIRS})
set_property(TARGET PkgConfig::MUPDF APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${mupdf_private_libraries} PkgConfig::HARFBUZZ)

# The desktop program: Debian 12 ships Qt 6.4, so nothing newer is used
# without a version check. runtime/ links Core only; ui/ and app/ Widgets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test)

if(ZUVRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZUVRA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
