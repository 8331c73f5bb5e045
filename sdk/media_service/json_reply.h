#pragma once

// The JSON replies of the management server (discovery, printer list, MDX
// parse and upload), read with nlohmann json. Numbers that become ports or
// ids are accepted only as whole numbers inside their range: a negative,
// fractional or huge value is a corrupted reply, never a wrapped-around
// integer.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace msc {

// The parsed value, or a discarded value when the text is no JSON.
nlohmann::json ParseJsonReply(const std::string& text);

std::optional<uint64_t> WholeNumber(const nlohmann::json& value, uint64_t min, uint64_t max);

// The member of a reply object as a whole unsigned 64-bit number (the id of
// a parsed or uploaded MDX file); nothing when the reply is no object or the
// member is missing or no such number.
std::optional<uint64_t> IdMember(const nlohmann::json& reply, const std::string& key);

// The member as a string when it is one, else an empty text.
const std::string& GET_JSON(const nlohmann::json& object, const std::string& key);

}  // namespace msc
