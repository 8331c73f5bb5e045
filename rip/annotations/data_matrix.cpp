#include "rip/annotations/data_matrix.h"

#include <climits>
#include <stdexcept>
#include <string>

#include <dmtx.h>

namespace dtf {
namespace {

// Owns one libdmtx encoder so it is destroyed on every path out.
class EncoderGuard {
 public:
  EncoderGuard() : encoder_(dmtxEncodeCreate()) {}
  ~EncoderGuard() {
    if (encoder_ != nullptr) dmtxEncodeDestroy(&encoder_);
  }
  EncoderGuard(const EncoderGuard&) = delete;
  EncoderGuard& operator=(const EncoderGuard&) = delete;

  DmtxEncode* get() const { return encoder_; }

 private:
  DmtxEncode* encoder_;
};

void set_encoder_property(DmtxEncode* encoder, int property, int value, const char* label) {
  if (dmtxEncodeSetProp(encoder, property, value) != DmtxPass) {
    throw std::runtime_error(std::string("Data Matrix ECC200 encoder rejected property: ") + label);
  }
}

// ECC200 square symbols run from 10×10 to 144×144 modules.
constexpr int kSmallestSquareModules = 10;
constexpr int kLargestSquareModules = 144;

}  // namespace

DataMatrixSymbol encode_data_matrix_ecc200(std::string_view text) {
  if (text.empty()) throw std::invalid_argument("Data Matrix ECC200 cannot encode an empty label");
  // dmtxEncodeDataMatrix takes the length as an int.
  if (text.size() > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("Data Matrix ECC200 label exceeds the encoder input limit");
  }

  EncoderGuard encoder;
  if (encoder.get() == nullptr) throw std::runtime_error("Data Matrix ECC200 encoder allocation failed");

  set_encoder_property(encoder.get(), DmtxPropSizeRequest, DmtxSymbolSquareAuto, "square symbol");
  set_encoder_property(encoder.get(), DmtxPropMarginSize, 0, "quiet margin");
  set_encoder_property(encoder.get(), DmtxPropModuleSize, 1, "module size");
  set_encoder_property(encoder.get(), DmtxPropPixelPacking, DmtxPack8bppK, "8-bit module image");

  // The library takes a mutable buffer.
  std::vector<unsigned char> bytes(text.begin(), text.end());
  if (dmtxEncodeDataMatrix(encoder.get(), static_cast<int>(bytes.size()), bytes.data()) != DmtxPass ||
      encoder.get()->image == nullptr) {
    throw std::runtime_error("Data Matrix ECC200 could not encode the label (" + std::to_string(bytes.size()) +
                             " UTF-8 bytes)");
  }

  DmtxImage* image = encoder.get()->image;
  const int width = dmtxImageGetProp(image, DmtxPropWidth);
  const int height = dmtxImageGetProp(image, DmtxPropHeight);
  if (width < 1 || height < 1 || width != height) {
    throw std::runtime_error("Data Matrix ECC200 encoder returned a non-square symbol");
  }

  const int n = width;
  DataMatrixSymbol symbol;
  symbol.modules.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int row = 0; row < n; ++row) {
    // libdmtx images count rows from the bottom.
    const int image_row = n - 1 - row;
    for (int col = 0; col < n; ++col) {
      int value = 255;
      if (dmtxImageGetPixelValue(image, col, image_row, 0, &value) != DmtxPass) {
        throw std::runtime_error("Data Matrix ECC200 encoder returned an unreadable module image");
      }
      symbol.modules[static_cast<std::size_t>(row) * static_cast<std::size_t>(n) + static_cast<std::size_t>(col)] =
          value < 128 ? 1 : 0;
    }
  }

  if (n < kSmallestSquareModules || n > kLargestSquareModules) {
    throw std::runtime_error("Data Matrix ECC200 encoder returned an invalid module matrix");
  }
  symbol.size_modules = n;
  return symbol;
}

}  // namespace dtf
