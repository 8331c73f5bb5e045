#pragma once

// The outer frame of the Hoson board protocol: every byte exchanged with a
// board over TCP travels inside one. Layout (little-endian):
//
//   0  4  outer magic (the profile's four bytes, in order)
//   4  4  outer sequence
//   8  1  frame type
//   9  4  payload length N (at most the profile's max_payload_bytes)
//  13  4  CRC-32 of the payload (0 when N is 0)
//  17  1  header check byte (one of two variants)
//  18  N  payload
//
// The functions here are pure and keep no state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/protocol/protocol_spec.h"
#include "direct_print/wire/wire_bytes.h"

namespace dtf::direct_print {

inline constexpr std::size_t kOuterHeaderBytes = 18;

// Frame types the system gives a meaning.
inline constexpr std::uint8_t kOuterFrameSemantic = 1;      // payload is an inner message
inline constexpr std::uint8_t kOuterFrameRaster = 2;        // raster data of a pass
inline constexpr std::uint8_t kOuterFrameAcknowledge = 3;   // the board accepted this sequence
inline constexpr std::uint8_t kOuterFrameIgnored = 5;
inline constexpr std::uint8_t kOuterFrameReplayRequest = 6; // send this sequence again

// One checked frame.
struct OuterFrame {
  std::uint32_t sequence = 0;
  std::uint8_t frame_type = 0;
  std::vector<std::uint8_t> payload;
  // The complete frame as received, header included, for the wire log.
  std::vector<std::uint8_t> raw;
};

struct FrameParseResult {
  // Present only when every check passed.
  std::optional<OuterFrame> frame;
  // Empty on success.
  std::string error;
};

// The reflected CRC-32 of IEEE 802.3 and zlib; 0 for no bytes.
std::uint32_t hoson_crc32(const std::uint8_t* bytes, std::size_t length);

// The check byte of the first bytes of `header` under `variant`: the
// byte-sum variant reads 16 bytes, the legacy word-sum variant 9 (any value
// other than the byte-sum variant is computed as the legacy one). 0 when
// `header` is null or shorter than the variant reads.
std::uint8_t hoson_header_check(const std::uint8_t* header, std::size_t length, OuterHeaderChecksumVariant variant);

// The profile's allowed variants, in profile order, whose check over `bytes`
// equals byte 17. Empty for null or fewer than 18 bytes. Looks at nothing
// else of the frame.
std::vector<OuterHeaderChecksumVariant> matching_outer_header_checksum_variants(const ProtocolSpec& protocol,
                                                                                const std::uint8_t* bytes,
                                                                                std::size_t length);

// The complete frame, or an empty vector when the variant is not allowed by
// the profile or the payload exceeds its limit. The caller chooses the
// sequence and the connection's variant.
std::vector<std::uint8_t> build_outer_frame(const ProtocolSpec& protocol, std::uint32_t sequence,
                                            std::uint8_t frame_type, const std::vector<std::uint8_t>& payload,
                                            OuterHeaderChecksumVariant variant);

// Checks one complete frame held in the first `length` bytes. Never throws
// for bad input; the error is one of a fixed set of sentences.
FrameParseResult parse_outer_frame(const ProtocolSpec& protocol, const std::uint8_t* bytes, std::size_t length,
                                   OuterHeaderChecksumVariant variant);

}  // namespace dtf::direct_print
