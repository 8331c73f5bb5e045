#pragma once

// Finds outer frames in the continuous TCP byte stream of one board
// connection. It survives what real board streams show (stray bytes,
// headers whose check fits no variant, oversized length fields, frames cut
// short by a later frame, damaged payloads) by dropping as little as needed
// and noting what it dropped, and it learns the header-check variant the
// board uses: the first valid frame that fits exactly one variant pins it,
// and a later valid frame that fits only another variant stops the parser
// until the next connection. One parser per connection, one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "direct_print/wire/outer_frame.h"

namespace dtf::direct_print {

class OuterFrameStreamParser {
 public:
  // `protocol` must outlive the parser.
  explicit OuterFrameStreamParser(const ProtocolSpec& protocol) : protocol_(&protocol) {}

  // Adds received bytes. Refuses, leaving the buffer unchanged, when the
  // parser is stopped (the stop message), for null bytes with a nonzero
  // length, and when the buffer would hold more than one largest frame.
  // A refusal does not stop the parser.
  bool append(const std::uint8_t* bytes, std::size_t length, std::string* error = nullptr);

  // The next complete, checked frame, or nothing while more bytes are
  // needed (or once stopped). `note` is cleared on entry and receives the
  // first note of what the call dropped, even when a frame is returned; a
  // stop copies the stop message into it.
  std::optional<OuterFrame> take_frame(std::string* note = nullptr);

  // Empties the buffer; the pinned variant and a stop remain.
  void clear() { buffer_.clear(); }

  // A new TCP connection: empty buffer, nothing pinned, not stopped.
  void reset_connection();

  const std::optional<OuterHeaderChecksumVariant>& pinned_variant() const { return pinned_; }
  // Non-empty once stopped.
  const std::string& stopped_error() const { return stopped_error_; }
  std::size_t buffered_bytes() const { return buffer_.size(); }

 private:
  bool magic_at(std::size_t offset) const;
  std::size_t find_magic(std::size_t from) const;
  OuterHeaderChecksumVariant variant_for(const std::vector<OuterHeaderChecksumVariant>& candidates) const;
  std::optional<std::size_t> later_valid_frame(bool incomplete_qualifies) const;
  void drop(std::size_t count);

  const ProtocolSpec* protocol_;
  std::vector<std::uint8_t> buffer_;
  std::optional<OuterHeaderChecksumVariant> pinned_;
  std::string stopped_error_;
};

}  // namespace dtf::direct_print
