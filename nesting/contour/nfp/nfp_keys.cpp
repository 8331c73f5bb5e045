// Keys of the NFP layer: the caller's raw key, the geometry-derived shape
// key and the canonical key under which copies of one outline share NFPs.
// Numbers are written locale-free (std::to_chars), as the C locale would.

#include <charconv>
#include <cmath>
#include <cstdio>

#include "nesting/contour/nfp/nfp_internal.h"

namespace dtf {

namespace contour_nfp_detail {

namespace {

// printf "%a": "0x1.4p+3", "0x0p+0", "-0x1p-1".
void append_hex_float(std::string& out, double value) {
  if (value == 0.0) value = 0.0;  // -0 is written as 0
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::hex);
  const char* digits = buffer;
  if (*digits == '-') {
    out += '-';
    ++digits;
  }
  out += "0x";
  out.append(digits, static_cast<std::size_t>(r.ptr - digits));
}

}  // namespace

double nfp_normalize_rotation(double degrees) {
  if (!std::isfinite(degrees)) return 0.0;
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (std::fabs(r - 360.0) <= 1e-9) r = 0.0;
  return r;
}

std::string nfp_format_exact_number(double value) {
  if (!std::isfinite(value)) return "invalid";
  if (value == 0.0) return "0";
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
  return std::string(buffer, r.ptr);
}

std::string nfp_json_escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;  // bytes of 0x80 and above pass unchanged
        }
    }
  }
  return out;
}

std::string nfp_json_key(const std::string& a, const std::string& b, bool inside, double a_rotation,
                         double b_rotation) {
  std::string key;
  key.reserve(a.size() + b.size() + 80);
  key += "{\"A\":";
  // The sheet's id stands bare, as a number would.
  if (a == "-1") {
    key += a;
  } else {
    key += '"';
    key += nfp_json_escape(a);
    key += '"';
  }
  key += ",\"B\":\"";
  key += nfp_json_escape(b);
  key += "\",\"inside\":";
  key += inside ? "true" : "false";
  key += ",\"Arotation\":";
  key += nfp_format_exact_number(nfp_normalize_rotation(a_rotation));
  key += ",\"Brotation\":";
  key += nfp_format_exact_number(nfp_normalize_rotation(b_rotation));
  key += '}';
  return key;
}

const std::string& nfp_shape_source_key(const ExperimentalContourNfpShape& shape) {
  return shape.source.empty() ? shape.id : shape.source;
}

std::string nfp_effective_shape_key(const ExperimentalContourNfpShape& shape, const std::string& fallback) {
  if (!shape.cache_key.empty()) return shape.cache_key;
  std::string derived = experimental_contour_nfp_shape_cache_key(shape);
  return derived.empty() ? fallback : derived;
}

}  // namespace contour_nfp_detail

using namespace contour_nfp_detail;

std::string experimental_contour_nfp_shape_cache_identity(const ExperimentalContourNfpShape& shape) {
  const VectorPolygon clean = vector_nesting_detail::clean_polygon(shape.points);
  if (clean.empty()) return {};
  const std::string& source = nfp_shape_source_key(shape);
  std::string identity = "native-contour-geometry-v5-exact-orthogonal-nfp|";
  identity += std::to_string(source.size());
  identity += ':';
  identity += source;
  identity += '|';
  identity += std::to_string(clean.size());
  identity += '|';
  for (const VectorPoint& p : clean) {
    append_hex_float(identity, p.x);
    identity += ',';
    append_hex_float(identity, p.y);
    identity += ';';
  }
  return identity;
}

std::string experimental_contour_nfp_shape_cache_key(const ExperimentalContourNfpShape& shape) {
  const std::string identity = experimental_contour_nfp_shape_cache_identity(shape);
  if (identity.empty()) return {};
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a 64
  for (const char c : identity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char buffer[24];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, hash, 16);
  return std::string(buffer, r.ptr);
}

std::string experimental_contour_nfp_cache_key(const ExperimentalContourNfpKey& key) {
  return nfp_json_key(key.A, key.B, key.inside, key.Arotation, key.Brotation);
}

std::string experimental_contour_nfp_canonical_cache_key(const ExperimentalContourNfpKey& key,
                                                         const ExperimentalContourNfpShape& a,
                                                         const ExperimentalContourNfpShape& b) {
  return nfp_json_key(nfp_effective_shape_key(a, key.A), nfp_effective_shape_key(b, key.B), key.inside,
                      key.Arotation, key.Brotation);
}

}  // namespace dtf
