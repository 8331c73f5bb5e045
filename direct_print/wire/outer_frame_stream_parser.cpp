#include "direct_print/wire/outer_frame_stream_parser.h"

#include <algorithm>
#include <cstring>

namespace dtf::direct_print {

namespace {

constexpr std::size_t kMagicBytes = 4;

// Keeps the first note of a call; later ones are dropped.
void note_once(std::string* note, const std::string& text) {
  if (note != nullptr && note->empty()) *note = text;
}

}  // namespace

bool OuterFrameStreamParser::append(const std::uint8_t* bytes, std::size_t length, std::string* error) {
  if (!stopped_error_.empty()) {
    if (error) *error = stopped_error_;
    return false;
  }
  if (bytes == nullptr && length != 0) {
    if (error) *error = "Invalid Hoson stream parser input.";
    return false;
  }
  const std::uint64_t limit = std::uint64_t{protocol_->max_payload_bytes} + kOuterHeaderBytes;
  if (length > limit || buffer_.size() > limit - length) {
    if (error) *error = "Hoson stream buffer exceeds the profile payload limit.";
    return false;
  }
  if (length > 0) buffer_.insert(buffer_.end(), bytes, bytes + length);
  return true;
}

void OuterFrameStreamParser::reset_connection() {
  buffer_.clear();
  pinned_.reset();
  stopped_error_.clear();
}

bool OuterFrameStreamParser::magic_at(std::size_t offset) const {
  return offset + kMagicBytes <= buffer_.size() &&
         std::memcmp(buffer_.data() + offset, protocol_->outer_magic.data(), kMagicBytes) == 0;
}

std::size_t OuterFrameStreamParser::find_magic(std::size_t from) const {
  if (buffer_.size() < kMagicBytes) return buffer_.size();
  const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(from, buffer_.size()));
  const auto it = std::search(begin, buffer_.end(), protocol_->outer_magic.begin(), protocol_->outer_magic.end());
  return static_cast<std::size_t>(it - buffer_.begin());
}

OuterHeaderChecksumVariant OuterFrameStreamParser::variant_for(
    const std::vector<OuterHeaderChecksumVariant>& candidates) const {
  if (pinned_ && std::find(candidates.begin(), candidates.end(), *pinned_) != candidates.end()) return *pinned_;
  return candidates.front();
}

// The first magic at offset 4 or later that starts a valid frame: a
// candidate variant, a declared payload within the limit and a frame that
// parses. With `incomplete_qualifies` a valid header whose frame is not yet
// all buffered is enough.
std::optional<std::size_t> OuterFrameStreamParser::later_valid_frame(bool incomplete_qualifies) const {
  for (std::size_t k = find_magic(kMagicBytes); k < buffer_.size(); k = find_magic(k + 1)) {
    if (buffer_.size() - k < kOuterHeaderBytes) break;
    const std::uint8_t* header = buffer_.data() + k;
    const auto candidates = matching_outer_header_checksum_variants(*protocol_, header, kOuterHeaderBytes);
    if (candidates.empty()) continue;
    const std::uint32_t declared = wire_u32(header + 9);
    if (declared > protocol_->max_payload_bytes) continue;
    const std::uint64_t frame_bytes = std::uint64_t{declared} + kOuterHeaderBytes;
    if (buffer_.size() - k < frame_bytes) {
      if (incomplete_qualifies) return k;
      continue;
    }
    if (parse_outer_frame(*protocol_, header, static_cast<std::size_t>(frame_bytes), variant_for(candidates)).frame) {
      return k;
    }
  }
  return std::nullopt;
}

void OuterFrameStreamParser::drop(std::size_t count) {
  // Moves the rest down; the buffer keeps its capacity.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(count, buffer_.size())));
}

std::optional<OuterFrame> OuterFrameStreamParser::take_frame(std::string* note) {
  if (note) note->clear();
  if (!stopped_error_.empty()) {
    if (note) *note = stopped_error_;
    return std::nullopt;
  }
  while (buffer_.size() >= kMagicBytes) {
    if (!magic_at(0)) {
      std::size_t k = find_magic(1);
      if (k >= buffer_.size()) k = buffer_.size() - 3;  // the tail may begin a magic
      drop(k);
      note_once(note, "Hoson TCP stream contained " + std::to_string(k) +
                          " unframed byte(s); parser resynchronized without dropping the connection.");
      continue;
    }
    if (buffer_.size() < kOuterHeaderBytes) return std::nullopt;

    const std::uint8_t* header = buffer_.data();
    const auto candidates = matching_outer_header_checksum_variants(*protocol_, header, kOuterHeaderBytes);
    if (candidates.empty()) {
      drop(kMagicBytes);
      note_once(note, "Hoson outer header checksum matches no profile-declared PrintExp variant; frame was logged and "
                      "skipped while retaining the connection.");
      continue;
    }
    const std::uint32_t sequence = wire_u32(header + 4);
    const std::uint32_t frame_type = header[8];
    const std::uint32_t declared = wire_u32(header + 9);
    if (declared > protocol_->max_payload_bytes) {
      drop(kMagicBytes);
      note_once(note, "Hoson TCP stream declared an oversized payload; frame was logged and skipped while retaining "
                      "the connection.");
      continue;
    }
    const std::size_t frame_bytes = static_cast<std::size_t>(declared) + kOuterHeaderBytes;

    if (buffer_.size() < frame_bytes) {
      const auto later = later_valid_frame(false);
      if (!later) return std::nullopt;
      const std::size_t k = *later;
      drop(k);
      note_once(note, "Hoson outer sequence " + std::to_string(sequence) + ", type " + std::to_string(frame_type) +
                          " ended after " + std::to_string(k >= kOuterHeaderBytes ? k - kOuterHeaderBytes : 0) +
                          " payload byte(s) while declaring " + std::to_string(declared) +
                          "; parser resynchronized at the next complete valid outer frame and retained the "
                          "connection.");
      continue;
    }

    const OuterHeaderChecksumVariant variant = variant_for(candidates);
    FrameParseResult parsed = parse_outer_frame(*protocol_, buffer_.data(), frame_bytes, variant);
    if (parsed.frame) {
      const bool pinned_fits =
          pinned_ && std::find(candidates.begin(), candidates.end(), *pinned_) != candidates.end();
      if (pinned_ && !pinned_fits) {
        // The board changed its header check within one connection: no
        // frame of it can be trusted to mean what the pinned variant says.
        stopped_error_ = std::string("Hoson outer-header checksum variant changed inside one retained connection "
                                     "from '") +
                         outer_header_checksum_variant_name(*pinned_) + "' to '" +
                         outer_header_checksum_variant_name(candidates.front()) +
                         "'; Direct Print stopped before sending another command.";
        if (note) *note = stopped_error_;
        return std::nullopt;
      }
      if (!pinned_ && candidates.size() == 1) pinned_ = candidates.front();
      drop(frame_bytes);
      return std::move(parsed.frame);
    }

    const auto next = later_valid_frame(true);
    std::size_t observed = declared;
    if (next && *next >= kOuterHeaderBytes && *next < frame_bytes) observed = *next - kOuterHeaderBytes;
    drop(next ? *next : frame_bytes);
    note_once(note, parsed.error + " for outer sequence " + std::to_string(sequence) + ", type " +
                        std::to_string(frame_type) + ", declared payload " + std::to_string(declared) +
                        " byte(s), observed prefix " + std::to_string(observed) +
                        " byte(s); parser resynchronized at the next valid outer header and retained the connection.");
  }
  return std::nullopt;
}

}  // namespace dtf::direct_print
