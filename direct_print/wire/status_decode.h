#pragma once

// The board reports its state in messages of the profile's status tuple
// whose records come in pairs: a key record naming a status field (a VID)
// and a value record holding its value. These functions turn such a
// message into a status map and read the physical print progress out of
// it; predicates over a status are `status_matches` (protocol_spec.h).
// Pure: refusals are an empty result plus one fixed sentence.

#include <optional>
#include <string>

#include "direct_print/protocol/protocol_spec.h"
#include "direct_print/wire/inner_message.h"

namespace dtf::direct_print {

// The status of a status message. On success the error is cleared and
// `complete` says whether every VID of full_status_vids is present (true
// when that list is empty); on failure the result is empty and `complete`
// false. A value record of an unexpected form leaves its field out.
std::optional<DirectPrintStatusValues> decode_integer_status(const InnerMessage& message, const ProtocolSpec& protocol,
                                                             bool* complete = nullptr, std::string* error = nullptr);

// The physical print progress percentage carried by a status message,
// within the profile's bounds.
std::optional<double> decode_physical_print_progress(const InnerMessage& message, const ProtocolSpec& protocol,
                                                     std::string* error = nullptr);

}  // namespace dtf::direct_print
