#pragma once

// How much memory one decoded image may take, and the refusals every image
// reader gives before it allocates for what a header only claims. A file's
// header is outside data: a few bytes can declare gigabytes of pixels, so a
// reader checks the declared decoded size against the memory it may use,
// and the claim against what the file's data could possibly yield, before
// it reserves anything of that size.

#include <cstdint>
#include <stdexcept>
#include <string>

struct tiff;             // libtiff's TIFF
struct TIFFOpenOptions;  // libtiff's open options

namespace dtf {

// The memory one decoded image may take when no working-memory plan gives
// a figure: half of the physical memory, or of the cgroup limit where that
// is lower (4 GiB when neither can be read). A limit of 0 passed to a reader
// means this default.
std::uint64_t default_decoded_image_limit_bytes();
std::uint64_t effective_decoded_image_limit_bytes(std::uint64_t limit);

// "13.4 GiB", "512.0 MiB", "68 bytes".
std::string format_memory_size(std::uint64_t bytes);

// A source that declares more decoded pixels than the memory given to it.
class DecodedImageTooLarge : public std::runtime_error {
 public:
  DecodedImageTooLarge(const std::string& path, std::uint32_t width, std::uint32_t height,
                       std::uint64_t decoded_bytes, std::uint64_t limit_bytes);
  std::uint64_t decoded_bytes;
  std::uint64_t limit_bytes;
};

// width × height × bytes_per_pixel, saturating at 2^64 - 1.
std::uint64_t decoded_image_bytes(std::uint32_t width, std::uint32_t height, std::uint64_t bytes_per_pixel);

// Throws DecodedImageTooLarge when decoding the image takes more than
// `limit` bytes (a resolved limit: 0 allows nothing).
void require_memory_within(const std::string& path, std::uint32_t width, std::uint32_t height,
                           std::uint64_t bytes, std::uint64_t limit);
// The same for width × height × bytes_per_pixel against the effective limit
// (0: the default); returns the decoded size.
std::uint64_t require_decoded_size_within(const std::string& path, std::uint32_t width, std::uint32_t height,
                                          std::uint64_t bytes_per_pixel, std::uint64_t limit);

// A file whose data is too short to hold what its header declares, even at
// the best compression its format allows: std::runtime_error naming the
// file, the claim, the least data it needs and the data it has.
[[noreturn]] void refuse_short_image_data(const std::string& path, std::uint32_t width, std::uint32_t height,
                                          std::uint64_t needed_bytes, std::uint64_t available_bytes);

// A PNG file of `file_bytes` bytes cannot hold a claim whose filtered rows
// need more zlib data than that: deflate turns at most 1032 bytes into one.
void require_png_data_for_claim(const std::string& path, std::uint32_t width, std::uint32_t height, int bit_depth,
                                int colour_type, std::uint64_t file_bytes);

// A TIFF whose strips or tiles hold too few bytes for the pixels they claim,
// even at the best ratio their compression reaches (uncompressed 1,
// PackBits 64, Deflate 1032, LZW under 2048), is refused; codecs with no
// such bound are left to the memory limit and the decoder.
void require_tiff_data_for_claim(struct tiff* tif, const std::string& path);

// Caps every single allocation libtiff makes for a file opened with
// `options` at the effective limit, but never below 16 MiB, which its
// directories and strip tables may need whatever the image.
void limit_libtiff_allocations(TIFFOpenOptions* options, std::uint64_t limit);

// libtiff's text of an error or warning: the module, unless it is only the
// file's name (which the reader's own message gives), then the message.
std::string libtiff_message(struct tiff* tif, const char* module, const char* text);

}  // namespace dtf
