#include "direct_print/wire/outer_frame.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <zlib.h>

namespace dtf::direct_print {

namespace {

bool variant_allowed(const ProtocolSpec& protocol, OuterHeaderChecksumVariant variant) {
  const auto& allowed = protocol.outer_header_checksum_variants;
  return std::find(allowed.begin(), allowed.end(), variant) != allowed.end();
}

}  // namespace

std::uint32_t hoson_crc32(const std::uint8_t* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return 0;
  // zlib's crc32 is the table-driven reflected CRC-32 (0xEDB88320, initial
  // and final value 0xFFFFFFFF); fed in slices since it counts in uInt.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (length > 0) {
    const auto slice = static_cast<uInt>(std::min<std::size_t>(length, UINT_MAX));
    crc = crc32(crc, bytes, slice);
    bytes += slice;
    length -= slice;
  }
  return static_cast<std::uint32_t>(crc);
}

std::uint8_t hoson_header_check(const std::uint8_t* header, std::size_t length, OuterHeaderChecksumVariant variant) {
  if (header == nullptr) return 0;
  if (variant == OuterHeaderChecksumVariant::byte_sum_first_16_v1) {
    // Covers the magic, sequence, type, length and the CRC's three low
    // bytes; the CRC's high byte (16) and the check byte itself are not.
    if (length < 16) return 0;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 16; ++i) sum += header[i];
    while (sum > 0xFF) sum = (sum >> 8) + (sum & 0xFF);
    return static_cast<std::uint8_t>(~sum & 0xFF);
  }
  // The legacy check adds the eight overlapping words that start at bytes
  // 0..7 and byte 8 once more: only magic, sequence and type are covered.
  if (length < 9) return 0;
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < 8; ++k) sum += wire_u16(header + k);
  sum += header[8];
  while (sum > 0xFFFF) sum = (sum >> 16) + (sum & 0xFFFF);
  return static_cast<std::uint8_t>(~sum & 0xFF);
}

std::vector<OuterHeaderChecksumVariant> matching_outer_header_checksum_variants(const ProtocolSpec& protocol,
                                                                                const std::uint8_t* bytes,
                                                                                std::size_t length) {
  std::vector<OuterHeaderChecksumVariant> out;
  if (bytes == nullptr || length < kOuterHeaderBytes) return out;
  for (const OuterHeaderChecksumVariant variant : protocol.outer_header_checksum_variants) {
    if (hoson_header_check(bytes, kOuterHeaderBytes, variant) == bytes[17]) out.push_back(variant);
  }
  return out;
}

std::vector<std::uint8_t> build_outer_frame(const ProtocolSpec& protocol, std::uint32_t sequence,
                                            std::uint8_t frame_type, const std::vector<std::uint8_t>& payload,
                                            OuterHeaderChecksumVariant variant) {
  if (!variant_allowed(protocol, variant)) return {};
  if (payload.size() > protocol.max_payload_bytes) return {};
  std::vector<std::uint8_t> frame;
  frame.reserve(kOuterHeaderBytes + payload.size());
  frame.insert(frame.end(), protocol.outer_magic.begin(), protocol.outer_magic.end());
  put_wire_u32(frame, sequence);
  frame.push_back(frame_type);
  put_wire_u32(frame, static_cast<std::uint32_t>(payload.size()));
  put_wire_u32(frame, hoson_crc32(payload.data(), payload.size()));
  frame.push_back(0);
  frame[17] = hoson_header_check(frame.data(), kOuterHeaderBytes, variant);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

FrameParseResult parse_outer_frame(const ProtocolSpec& protocol, const std::uint8_t* bytes, std::size_t length,
                                   OuterHeaderChecksumVariant variant) {
  FrameParseResult result;
  if (bytes == nullptr || length < kOuterHeaderBytes) {
    result.error = "Hoson outer frame is shorter than its header.";
    return result;
  }
  if (std::memcmp(bytes, protocol.outer_magic.data(), 4) != 0) {
    result.error = "Hoson outer frame magic mismatch.";
    return result;
  }
  const std::uint32_t declared = wire_u32(bytes + 9);
  if (declared > protocol.max_payload_bytes) {
    result.error = "Hoson outer payload exceeds the selected profile limit.";
    return result;
  }
  if (static_cast<std::uint64_t>(length) != std::uint64_t{declared} + kOuterHeaderBytes) {
    result.error = "Hoson outer frame length mismatch.";
    return result;
  }
  if (!variant_allowed(protocol, variant) || hoson_header_check(bytes, kOuterHeaderBytes, variant) != bytes[17]) {
    result.error = "Hoson outer header checksum mismatch.";
    return result;
  }
  const std::uint8_t frame_type = bytes[8];
  const std::uint32_t crc_field = wire_u32(bytes + 13);
  if (declared > 0 && hoson_crc32(bytes + kOuterHeaderBytes, declared) != crc_field) {
    result.error = "Hoson outer payload CRC mismatch.";
    return result;
  }
  // The board does not always clear the CRC field of its empty control
  // frames (acknowledgement, ignored, replay request); on any other type a
  // nonzero field over an empty payload is damage.
  if (declared == 0 && crc_field != 0 && frame_type != kOuterFrameAcknowledge && frame_type != kOuterFrameIgnored &&
      frame_type != kOuterFrameReplayRequest) {
    result.error = "Hoson outer payload CRC mismatch.";
    return result;
  }
  OuterFrame frame;
  frame.sequence = wire_u32(bytes + 4);
  frame.frame_type = frame_type;
  frame.payload.assign(bytes + kOuterHeaderBytes, bytes + length);
  frame.raw.assign(bytes, bytes + length);
  result.frame = std::move(frame);
  return result;
}

}  // namespace dtf::direct_print
