#pragma once

// Marks a function of an SDK library's C interface. The library is built with
// hidden visibility, so only what carries this mark can be exported, and its
// version script then exports exactly the names of its C header.
#define SDK_EXPORT extern "C" __attribute__((visibility("default")))
