#pragma once

// Texts from the network or from the caller that end up inside structured
// text, file names or system-wide names. A serial number, a file name from a
// reply header or a notification value is whatever the peer sent: it is
// escaped before it becomes part of JSON or XML, and it must pass these
// checks before it becomes part of a path or a lock name.

#include <string>

namespace msc {

// The text as a JSON string, quotes included: quote, backslash and control
// characters escaped.
std::string JsonString(const std::string& text);

// The text with the five XML special characters written as entities.
std::string XmlText(const std::string& text);

// True when the text can stand as one component of a path or of a named
// semaphore: not empty, at most 200 bytes, no "/" or "\", no "..", no
// control characters.
bool IsSafeNameComponent(const std::string& text);

// The file name a reply header gave, reduced to its last path component, or
// a fresh random name with the extension when that component is unusable
// (none, ".", "..", or with control characters).
std::string FileNameForDownload(const std::string& header_name, bool found, const char* extension);

}  // namespace msc
