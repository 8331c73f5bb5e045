#pragma once

// The staging file of a streaming export: created exclusively (0600) under a
// fresh name in the target's folder, so that the finished file can be
// renamed over the target and a failed export only ever removes its own
// file.

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/exclusive_file.h"

namespace dtf {

// "<folder of target>/<prefix><steady clock ticks>.<process-wide counter>.
// <attempt><extension>", up to 128 attempts past names that exist. Null with
// `error` set when creation fails for another reason ("exclusive file"
// texts) or every name was taken ("could not allocate a unique temporary
// filename").
std::unique_ptr<ExclusiveFile> create_unique_temp_beside(const std::string& target, std::string_view prefix,
                                                         std::string_view extension, std::string& error);

}  // namespace dtf
