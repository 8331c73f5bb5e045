// The judge of image XObjects. At most one White image per page is
// accepted for the plan: a one-component Separation image with 1, 2, 4, 8
// or 16 bits per sample, unfiltered or Flate with no or TIFF prediction,
// decoded under a byte limit fixed in advance by its dimensions.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "imaging/pdf_white/pdf_white_walker_internal.h"

namespace dtf::pdf_white {

namespace {

constexpr long long kMaxImageSamples = 64000000;

double cross(const Quad& q) {
  return (q[1].x - q[0].x) * (q[3].y - q[0].y) - (q[3].x - q[0].x) * (q[1].y - q[0].y);
}

// An integer object as its decimal value, anything else as qpdf's name for
// its type ("null" for a missing key).
std::string value_text(QPDFObjectHandle value) {
  return value.isInteger() ? std::to_string(value.getIntValue()) : std::string(value.getTypeName());
}

// The single element of a one-element array, otherwise the object itself.
QPDFObjectHandle single(QPDFObjectHandle object) {
  return object.isArray() && object.getArrayNItems() == 1 ? object.getArrayItem(0) : object;
}

long long predictor_parameter(QPDFObjectHandle parms, const char* key, long long fallback) {
  QPDFObjectHandle value = parms.isDictionary() ? parms.getKey(key) : QPDFObjectHandle::newNull();
  if (value.isNull()) return fallback;
  if (!value.isInteger()) throw std::runtime_error("PDF White: non-integer image predictor parameter");
  return value.getIntValue();
}

// One coverage byte per sample, row by row.
std::vector<std::uint8_t> coverage_samples(const std::vector<unsigned char>& data, std::uint32_t width,
                                           std::uint32_t height, unsigned bits, bool inverted, bool indexed,
                                           const std::string& lookup, std::uint32_t index_max) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height);
  const std::size_t row_bytes = (static_cast<std::size_t>(bits) * width + 7) / 8;
  for (std::uint32_t row = 0; row < height; ++row) {
    const unsigned char* r = data.data() + row * row_bytes;
    if (bits == 8) {
      for (std::uint32_t x = 0; x < width; ++x) {
        out.push_back(indexed ? static_cast<std::uint8_t>(lookup[std::min<std::uint32_t>(r[x], index_max)]) : r[x]);
      }
    } else if (bits == 16) {
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint64_t v = (static_cast<std::uint64_t>(r[2 * x]) << 8) | r[2 * x + 1];
        // Equals v / 257 rounded to nearest.
        out.push_back(static_cast<std::uint8_t>(((v + 128) * 16711936u) >> 32));
      }
    } else {
      const unsigned max_value = (1u << bits) - 1;
      const unsigned scale = 255 / max_value;
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t bit = static_cast<std::size_t>(x) * bits;
        const unsigned v = (r[bit / 8] >> (8 - bits - bit % 8)) & max_value;
        out.push_back(static_cast<std::uint8_t>((inverted ? max_value - v : v) * scale));
      }
    }
  }
  return out;
}

}  // namespace

void Walker::image(QPDFObjectHandle stream) {
  QPDFObjectHandle dict = stream.getDict();
  QPDFObjectHandle mask_flag = dict.getKey("/ImageMask");
  const bool stencil = mask_flag.isBool() && mask_flag.getBoolValue();
  const Color c = stencil ? state.fill : color(dict.getKey("/ColorSpace"), 0, {});
  const bool projecting = mode != PdfWhiteReadMode::Inspect && nesting_depth == 0;

  if (c.paints_nothing) {
    if (projecting) empty_image_mark();
    return;
  }
  if (stencil && c.pattern) {
    pattern_paint(c, state.fill_pattern);
    return;
  }
  if (!known_white(c)) {
    if (result.uses_white && !state.fill_overprint) {
      record_separation("process image after White requires separation knockout compositing");
    }
    return;
  }
  QPDFObjectHandle interpolate = dict.getKey("/Interpolate");
  const bool plain = !stencil && !dict.hasKey("/SMask") && !dict.hasKey("/Mask") && !dict.hasKey("/Alternates") &&
                     !dict.hasKey("/OC") && !state.clipped && nesting_depth == 0 && state.neutral_compositing &&
                     (interpolate.isNull() || (interpolate.isBool() && !interpolate.getBoolValue()));
  if (!plain) {
    record_separation("White image mask, alternate, visibility, interpolation or clipping requires a separation renderer");
    return;
  }
  ++white_image_count;
  if (white_image_count > 1 || white_vector_count > 0) {
    record_separation("multiple or mixed White images require a separation renderer");
    return;
  }
  white_image(stream, c);
}

void Walker::white_image(QPDFObjectHandle stream, const Color& c) {
  QPDFObjectHandle dict = stream.getDict();
  white_image_quad = {transform(state.ctm, 0, 0), transform(state.ctm, 1, 0), transform(state.ctm, 1, 1),
                      transform(state.ctm, 0, 1)};
  const Quad d = display_quad(white_image_quad);
  const double area = cross(d);
  if (area == 0.0 || !std::isfinite(area)) {
    record_separation("White image has no finite invertible sample mapping");
    return;
  }

  QPDFObjectHandle width_object = dict.getKey("/Width");
  QPDFObjectHandle height_object = dict.getKey("/Height");
  QPDFObjectHandle bits_object = dict.getKey("/BitsPerComponent");
  const long long bits = bits_object.isInteger() ? bits_object.getIntValue() : 0;
  auto dimension = [](QPDFObjectHandle value) {
    return value.isInteger() && value.getIntValue() >= 1 && value.getIntValue() <= kMaxImageSamples;
  };
  if (!dimension(width_object) || !dimension(height_object) ||
      !(bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) || c.components != 1 ||
      c.family != Color::kSeparation || c.complex_white) {
    const char* base = c.family == Color::kSeparation ? "Separation" : c.family == Color::kDeviceN ? "DeviceN" : "other";
    record_separation("White image sample layout requires a one-component Separation with 1, 2, 4, 8 or 16 bits; Width=" +
                      value_text(width_object) + "; Height=" + value_text(height_object) +
                      "; BitsPerComponent=" + value_text(bits_object) + "; spot_base=" + base +
                      "; components=" + std::to_string(c.components) + "; indexed=" + (c.indexed ? "true" : "false") +
                      "; complex_white=" + (c.complex_white ? "true" : "false"));
    return;
  }
  const long long width = width_object.getIntValue();
  const long long height = height_object.getIntValue();
  if (width * height > kMaxImageSamples) {
    record_separation("White image exceeds the 64,000,000-pixel extraction limit");
    return;
  }
  if (c.indexed && bits != 8) {
    record_separation("Indexed White supports 8-bit indices only");
    return;
  }
  const bool packed = bits < 8;
  if (packed) {
    QPDFObjectHandle image_mask = dict.getKey("/ImageMask");
    if (!image_mask.isNull() && !image_mask.isBool()) {
      record_unresolved("invalid packed White ImageMask flag");
      return;
    }
    QPDFObjectHandle smask_in_data = dict.getKey("/SMaskInData");
    if (!smask_in_data.isNull() && !(smask_in_data.isInteger() && smask_in_data.getIntValue() == 0)) {
      record_separation("packed White image with embedded mask data requires a separation renderer");
      return;
    }
  }

  bool inverted = false;
  QPDFObjectHandle decode_array = dict.getKey("/Decode");
  if (!decode_array.isNull()) {
    bool accepted = false;
    if (decode_array.isArray() && decode_array.getArrayNItems() == 2) {
      std::vector<QPDFObjectHandle> items = decode_array.getArrayAsVector();
      if (numbers(items, 2)) {
        const double d0 = items[0].getNumericValue(), d1 = items[1].getNumericValue();
        if (packed && d0 == 1.0 && d1 == 0.0) {
          inverted = accepted = true;
        } else if (c.indexed) {
          accepted = d0 == 0.0 && d1 == 255.0;
        } else {
          accepted = d0 == 0.0 && d1 == 1.0;
        }
      }
    }
    if (!accepted) {
      record_separation(packed ? "packed White image supports only Decode [0 1] or [1 0]"
                               : "White image has a non-default Decode mapping");
      return;
    }
  }

  QPDFObjectHandle filter = single(dict.getKey("/Filter"));
  if (!filter.isNull() && !(filter.isName() && filter.getName() == "/FlateDecode")) {
    record_separation("White image uses a filter outside the established Flate/unfiltered subset");
    return;
  }
  QPDFObjectHandle parms = single(dict.getKey("/DecodeParms"));
  if (!parms.isNull() && !parms.isDictionary()) {
    record_unresolved("invalid White image DecodeParms");
    return;
  }
  const long long predictor = predictor_parameter(parms, "/Predictor", 1);
  if (packed && predictor != 1) {
    record_separation("packed White image requires unpredicted samples (Predictor 1)");
    return;
  }
  if (predictor != 1 && predictor != 2) {
    record_separation("White image predictor is outside the established none/TIFF subset");
    return;
  }
  if (predictor == 2 &&
      (predictor_parameter(parms, "/Colors", 1) != 1 || predictor_parameter(parms, "/Columns", 1) != width ||
       predictor_parameter(parms, "/BitsPerComponent", 8) != bits)) {
    record_unresolved("White image predictor geometry does not match its samples");
    return;
  }

  const std::uint64_t row_bytes = (static_cast<std::uint64_t>(bits) * static_cast<std::uint64_t>(width) + 7) / 8;
  const std::uint64_t expected = static_cast<std::uint64_t>(height) * row_bytes;
  const std::vector<unsigned char> data = decode(stream, expected, "White image");
  if (data.size() != expected) {
    record_unresolved("White image decoded byte count does not match its dimensions");
    return;
  }

  std::string lookup;
  if (c.indexed) {
    QPDFObjectHandle table = c.lookup;
    if (table.isString()) {
      lookup = table.getStringValue();
    } else if (table.isStream()) {
      const std::vector<unsigned char> bytes = decode(table, 256, "White Indexed lookup");
      lookup.assign(bytes.begin(), bytes.end());
    } else {
      record_unresolved("White Indexed lookup is not a string or stream");
      return;
    }
    if (lookup.size() != static_cast<std::size_t>(c.index_max) + 1) {
      record_unresolved("White Indexed lookup byte count does not match its range");
      return;
    }
  }

  if (mode != PdfWhiteReadMode::Inspect && nesting_depth == 0) white_image_mark();
  if (mode == PdfWhiteReadMode::ExtractWhitePlan || mode == PdfWhiteReadMode::ExtractWhitePlanAndProcessPage) {
    PdfWhitePaint record;
    record.kind = 1;
    record.quad = d;
    record.coverage = 0;
    record.white = true;
    record.overprint = state.fill_overprint;
    record.width = static_cast<std::uint32_t>(width);
    record.height = static_cast<std::uint32_t>(height);
    record.samples = coverage_samples(data, record.width, record.height, static_cast<unsigned>(bits), inverted,
                                      c.indexed, lookup, c.index_max);
    result.paints.push_back(std::move(record));
  }
  document.check();
}

}  // namespace dtf::pdf_white
