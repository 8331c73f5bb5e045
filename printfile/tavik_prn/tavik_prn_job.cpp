// Recognising a Tavik PRN file and parsing its job: the printer's job
// framing (packet-mode exit, remote mode with the JX job boundaries) around
// one page of TVR graphics commands and raster records. The parser reads
// small commands byte by byte and seeks over payloads, so a file of any size
// is parsed without holding payloads; the record list (bounded by count) is
// the only growing structure.

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "platform/files/file_ops.h"
#include "printfile/tavik_prn/tavik_prn_decoder.h"

namespace dtf {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kFf = 0x0C;
constexpr std::uint64_t kPreambleBytes = 16384;
constexpr std::uint8_t kPreambleByte = 0x11;
constexpr std::uint64_t kRecognitionExtra = 16400;

// Takes the printer out of IEEE 1284.4 packet mode.
constexpr std::array<std::uint8_t, 27> kExitPacketMode = {0,   0,   0,   kEsc, 0x01, '@', 'T', 'J', 'L',
                                                          ' ', '1', '2', '8',  '4',  '.', '4', 0x0A, '@',
                                                          'T', 'J', 'L', ' ',  ' ',  ' ', ' ', ' ',  0x0A};
constexpr std::array<std::uint8_t, 8> kRemote1 = {0, 'R', 'E', 'M', 'O', 'T', 'E', '1'};

constexpr std::uint32_t kMaxRecordBytes = 67108864;  // decoded size and payload size of one record
constexpr std::size_t kMaxRecords = 1048576;
constexpr std::int64_t kPositionLimit = std::int64_t{1} << 29;
constexpr std::int64_t kR600FeedLimit = 536870911;
constexpr std::uint32_t kMaxSizeInDots = 536870911;
constexpr std::uint32_t kMaxPageWidth = 53687088;
constexpr std::int64_t kR600TopMargin = -3192;
// The R600 nozzle layout: record rows land two page rows apart, offset by
// the head geometry from the feed position.
constexpr std::int64_t kR600RowOffset = 916;
constexpr std::uint32_t kR600NozzleRows = 400;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The print x resolution of an R600-family print mode; 0 when unknown.
std::uint32_t r600_print_x_dpi(std::uint32_t print_mode) {
  if (print_mode >= 0x30000) return 0;
  switch (print_mode & 0xFFFF) {
    case 0x1520:
      return 300;
    case 0x3540:
    case 0x3560:
      return 600;
    case 0x5500:
    case 0x5580:
    case 0x55A0:
    case 0x55C0:
      return 1200;
    default:
      return 0;
  }
}

// A unit of count / base inch in dots, when it is a whole power of two from
// 1 to 16 dots; 0 otherwise.
std::uint32_t normalized_axis_unit(std::uint8_t count, std::uint32_t base) {
  if (base == 0) return 0;
  const std::uint32_t scaled = std::uint32_t{count} * 2400u;
  if (scaled % base != 0) return 0;
  const std::uint32_t dots = scaled / base;
  return dots == 1 || dots == 2 || dots == 4 || dots == 8 || dots == 16 ? dots : 0;
}

// The plane of a raster colour byte; -1 for an unknown colour.
int plane_of_colour(std::uint8_t colour) {
  switch (colour) {
    case 0:
      return 3;  // black
    case 1:
      return 1;  // magenta
    case 2:
      return 0;  // cyan
    case 4:
      return 2;  // yellow
    case 0x3F:
      return 4;  // white
    default:
      return -1;
  }
}

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

}  // namespace

// The command loop of read_header with its parser state.
class TavikPrnDecoder::JobParser {
 public:
  JobParser(TavikPrnDecoder& decoder, std::string& error) : d_(decoder), error_(error) {}

  bool run();

 private:
  bool fail(std::uint64_t offset, const std::string& message) {
    error_ = "Tavik TVR at byte " + std::to_string(offset) + ": " + message;
    return false;
  }
  bool fail(const std::string& message) { return fail(command_offset_, message); }

  bool check_options();
  bool read_job_prefix();
  bool remote_command(std::uint8_t first);
  bool job_boundary(std::uint16_t length);
  bool escape_command();
  bool paren_command();
  bool thumbnail(std::uint16_t low_length);
  bool position_command(std::uint8_t letter, const std::uint8_t* p);
  bool setting_command(std::uint8_t letter, std::uint16_t length, const std::uint8_t* p);
  bool raster_record();
  bool finish_page();
  bool page_open() const { return graphics_ && !page_ended_; }

  TavikPrnDecoder& d_;
  std::string& error_;
  std::uint64_t command_offset_ = 0;

  bool remote_ = false;
  bool graphics_ = false;
  bool page_ended_ = false;
  std::int64_t x_ = 0;
  std::int64_t y_ = 0;
  std::uint32_t unit_page_ = 4;
  std::uint32_t unit_vertical_ = 4;
  std::uint32_t unit_horizontal_ = 4;
  std::int64_t page_length_ = 0;
  std::int64_t top_margin_ = 0;
  std::int64_t paper_width_ = 0;
  std::int64_t paper_length_ = 0;
  bool print_mode_seen_ = false;
  std::uint32_t print_mode_ = 0;
  bool dot_control_seen_ = false;
  bool top_margin_nonzero_ = false;
  bool job_start_seen_ = false;
  bool job_end_seen_ = false;
};

TavikPrnDecoder::TavikPrnDecoder(const std::string& path_utf8, const TavikPrnDecodeOptions& options)
    : options_(options) {
  stream_.open(native_file_api_path_from_utf8(path_utf8), std::ios::in | std::ios::binary);
  if (!stream_.is_open()) return;

  std::vector<std::uint8_t> head(16);
  stream_.read(reinterpret_cast<char*>(head.data()), 16);
  std::size_t got = static_cast<std::size_t>(stream_.gcount());
  head.resize(got);
  if (got == 16 && std::all_of(head.begin(), head.end(), [](std::uint8_t b) { return b == kPreambleByte; })) {
    head.resize(16 + kRecognitionExtra);
    stream_.read(reinterpret_cast<char*>(head.data()) + 16, static_cast<std::streamsize>(kRecognitionExtra));
    got = 16 + static_cast<std::size_t>(stream_.gcount());
    head.resize(got);
    if (got >= kPreambleBytes &&
        std::all_of(head.begin(), head.begin() + kPreambleBytes, [](std::uint8_t b) { return b == kPreambleByte; })) {
      data_start_ = kPreambleBytes;
      recognized_ = true;
    }
  }

  std::size_t i = static_cast<std::size_t>(data_start_);
  while (i < data_start_ + 3 && i < got && head[i] == 0) ++i;
  if (got >= 3 && i <= got - 3) {
    const std::size_t left = got - i;
    if (head[i] == kEsc && head[i + 1] == 0x01 && head[i + 2] == '@' &&
        (left < 6 || (head[i + 3] == 'T' && head[i + 4] == 'J' && head[i + 5] == 'L'))) {
      recognized_ = true;
    }
    if (i == data_start_ && head[i] == kEsc &&
        ((head[i + 1] == '(' && (head[i + 2] == 'R' || head[i + 2] == 'G')) ||
         (head[i + 1] == '@' && head[i + 2] == kEsc))) {
      recognized_ = true;
    }
  }

  if (recognized_) {
    stream_.clear();
    stream_.seekg(0, std::ios::end);
    const std::streamoff end = stream_.tellg();
    if (end >= 0) {
      file_size_ = static_cast<std::uint64_t>(end);
      position_ = file_size_;
      return;
    }
    recognized_ = false;
  }
  stream_.close();
  stream_.setstate(std::ios::failbit);
}

TavikPrnDecoder::~TavikPrnDecoder() = default;

bool TavikPrnDecoder::seek(std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || offset > file_size_) {
    return false;
  }
  stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!stream_) return false;
  position_ = offset;
  return true;
}

bool TavikPrnDecoder::read(void* buffer, std::uint64_t count) {
  if (position_ > file_size_ || count > file_size_ - position_) return false;
  if (count == 0) return true;
  stream_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
  if (!stream_ || static_cast<std::uint64_t>(stream_.gcount()) != count) {
    // Keep the position field equal to where the stream now stands.
    stream_.clear();
    seek(position_);
    return false;
  }
  position_ += count;
  return true;
}

bool TavikPrnDecoder::skip(std::uint64_t count) {
  if (count == 0) return true;
  if (position_ > file_size_ || count > file_size_ - position_) return false;
  return seek(position_ + count);
}

bool TavikPrnDecoder::read_header(std::string& error) {
  error.clear();
  records_.clear();
  header_ready_ = false;
  payload_bytes_ = 0;
  width_ = height_ = x_dpi_ = y_dpi_ = job_header_size_ = 0;
  stream_.clear();
  reset_rows();
  JobParser parser(*this, error);
  if (!parser.run()) return false;
  header_ready_ = true;
  return true;
}

bool TavikPrnDecoder::JobParser::run() {
  command_offset_ = d_.data_start_;
  if (!check_options() || !read_job_prefix()) return false;
  while (d_.position_ < d_.file_size_) {
    command_offset_ = d_.position_;
    std::uint8_t byte = 0;
    if (!d_.read(&byte, 1)) return fail("truncated command");
    if (remote_) {
      if (!remote_command(byte)) return false;
      continue;
    }
    if (page_open() && byte == kCr) {
      x_ = 0;
      continue;
    }
    if (page_open() && byte == kFf) {
      page_ended_ = true;
      continue;
    }
    if (byte != kEsc) return fail("unexpected command byte");
    if (!escape_command()) return false;
  }
  return finish_page();
}

bool TavikPrnDecoder::JobParser::check_options() {
  const TavikPrnDecodeOptions& o = d_.options_;
  if (o.model > 2) return fail("unknown Tavik model selection");
  if (o.model != 1) return true;
  if (o.factory_calibration != 1 || o.image_width == 0 || o.image_height == 0) {
    return fail(
        "R600 requires the independently known image width/height at print DPI and confirmed factory RC51 v2.4 "
        "nozzle calibration (Tavik settings)");
  }
  if (o.image_width >= kPositionLimit || o.image_height >= kPositionLimit) {
    return fail("R600 image dimensions exceed the decoder limit");
  }
  return true;
}

bool TavikPrnDecoder::JobParser::read_job_prefix() {
  if (!d_.seek(d_.data_start_)) return fail("cannot read input");
  std::uint8_t first = 0;
  if (!d_.read(&first, 1)) return fail("missing job commands");
  if (first != 0 && first != kEsc) return fail("unexpected job prefix");
  bool packet_exit = first == 0;
  if (first == kEsc) {
    std::uint8_t second = 0;
    packet_exit = d_.read(&second, 1) && second == 0x01;
  }
  if (!d_.seek(d_.data_start_)) return fail("cannot read job prefix");
  if (packet_exit) {
    const std::size_t skipped = first == 0 ? 0 : 3;
    const std::size_t count = kExitPacketMode.size() - skipped;
    std::array<std::uint8_t, kExitPacketMode.size()> bytes{};
    if (!d_.read(bytes.data(), count) || std::memcmp(bytes.data(), kExitPacketMode.data() + skipped, count) != 0) {
      return fail("unrecognized packet exit sequence");
    }
  }
  if (d_.position_ >= d_.file_size_) return fail("missing page or job terminator");
  return true;
}

bool TavikPrnDecoder::JobParser::remote_command(std::uint8_t first) {
  if (first == kEsc) {
    std::uint8_t zeros[3] = {1, 1, 1};
    if (!d_.read(zeros, 3) || zeros[0] != 0 || zeros[1] != 0 || zeros[2] != 0) {
      return fail("invalid remote mode exit");
    }
    remote_ = false;
    return true;
  }
  std::uint8_t rest[3];
  if (!d_.read(rest, 3)) return fail("truncated remote command");
  const auto letter = [](std::uint8_t c) { return c >= 'A' && c <= 'Z'; };
  if (!letter(first) || !letter(rest[0])) return fail("invalid remote command framing");
  const std::uint16_t length = le16(rest + 1);
  if (first == 'J' && rest[0] == 'X') return job_boundary(length);
  if (!d_.skip(length)) return fail("truncated remote command payload");
  return true;
}

bool TavikPrnDecoder::JobParser::job_boundary(std::uint16_t length) {
  std::uint8_t header[2] = {1, 1};
  if (length < 2 || !d_.read(header, 2) || header[0] != 0 || header[1] != 0) return fail("invalid JX job header");
  std::uint32_t left = length - 2u;
  while (left > 0) {
    if (left < 2) return fail("invalid JX job attribute");
    std::uint8_t attribute[2];
    if (!d_.read(attribute, 2)) return fail("truncated JX job attribute");
    left -= 2;
    if (attribute[1] > left) return fail("invalid JX job attribute");
    left -= attribute[1];
    if (attribute[0] != 1) {
      if (!d_.skip(attribute[1])) return fail("truncated JX job attribute");
      continue;
    }
    std::uint8_t lifecycle = 0;
    if (attribute[1] != 1 || !d_.read(&lifecycle, 1)) return fail("invalid JX job lifecycle");
    if (!page_ended_ && lifecycle == 1 && !job_start_seen_) {
      job_start_seen_ = true;
    } else if (page_ended_ && lifecycle == 2 && job_start_seen_ && !job_end_seen_) {
      job_end_seen_ = true;
    } else {
      return fail("unexpected JX job boundary");
    }
  }
  return true;
}

bool TavikPrnDecoder::JobParser::escape_command() {
  std::uint8_t command = 0;
  if (!d_.read(&command, 1)) return fail("unexpected command byte");
  switch (command) {
    case '@':
      if (page_open()) return fail("reset before page end");
      graphics_ = false;
      return true;
    case 'U': {
      if (!page_open() || !d_.records_.empty()) return fail("unsupported TVR command");
      std::uint8_t direction = 0xFF;
      if (!d_.read(&direction, 1) || direction > 1) return fail("invalid print direction");
      return true;
    }
    case 'i':
      if (!page_open()) return fail("unsupported TVR command");
      return raster_record();
    case '(':
      return paren_command();
    default:
      return fail("unsupported TVR command");
  }
}

bool TavikPrnDecoder::JobParser::paren_command() {
  std::uint8_t head[3];
  if (!d_.read(head, 3)) return fail("unsupported TVR command");
  const std::uint8_t letter = head[0];
  const std::uint16_t length = le16(head + 1);

  if (letter == 'R') {
    std::array<std::uint8_t, 8> payload{};
    if (graphics_ || length != payload.size() || !d_.read(payload.data(), payload.size()) || payload != kRemote1) {
      return fail("invalid remote mode entry");
    }
    remote_ = true;
    return true;
  }
  if (letter == 'G') {
    // The file holds one page: after its form feed only the job end may
    // follow.
    if (page_ended_) return fail("unsupported command outside the first page");
    std::uint8_t value = 0;
    if (graphics_ || length != 1 || !d_.read(&value, 1) || value != 1) return fail("invalid graphics mode entry");
    graphics_ = true;
    return true;
  }
  if (!page_open()) return fail("unsupported command outside the first page");
  if (letter == 'Q') return thumbnail(length);

  std::uint8_t params[12];
  if (length > sizeof params || !d_.read(params, length)) return fail("invalid command length");
  if (letter == '$' || letter == '/' || letter == 'V' || letter == 'v') {
    if (length != 4) return fail("invalid position command");
    return position_command(letter, params);
  }
  if (!d_.records_.empty()) return fail("page settings changed after raster data");
  return setting_command(letter, length, params);
}

bool TavikPrnDecoder::JobParser::thumbnail(std::uint16_t low_length) {
  std::uint8_t high[2];
  if (!d_.read(high, 2)) return fail("truncated thumbnail length");
  const std::uint32_t length = low_length | (std::uint32_t{le16(high)} << 16);
  std::uint8_t head[6];
  if (length < 6 || !d_.read(head, 6) || head[0] != 0 || head[1] != 1 || le32(head + 2) != length - 6 ||
      !d_.skip(length - 6)) {
    return fail("invalid thumbnail payload");
  }
  return true;
}

bool TavikPrnDecoder::JobParser::position_command(std::uint8_t letter, const std::uint8_t* p) {
  const bool horizontal = letter == '$' || letter == '/';
  const bool relative = letter == '/' || letter == 'v';
  const std::int64_t value = relative ? std::int64_t{static_cast<std::int32_t>(le32(p))} : std::int64_t{le32(p)};
  const std::int64_t unit = horizontal ? unit_horizontal_ : unit_vertical_;
  const std::int64_t base = relative ? (horizontal ? x_ : y_) : 0;
  const std::int64_t next = base + value * unit;

  if (!horizontal && d_.r600()) {
    // The R600 feed runs above the page before the first nozzle row lands.
    if (next < -kR600FeedLimit || next > kR600FeedLimit) return fail("R600 feed exceeds the decoder coordinate limit");
    y_ = next;
    return true;
  }
  std::int64_t limit = 0;
  if (horizontal) {
    limit = paper_width_;
  } else {
    limit = page_length_ != 0 ? page_length_ : paper_length_;
  }
  if ((!horizontal && value < 0) || next < 0 || next >= kPositionLimit || (limit != 0 && next > limit)) {
    return fail("position is outside supported page geometry");
  }
  (horizontal ? x_ : y_) = next;
  return true;
}

bool TavikPrnDecoder::JobParser::setting_command(std::uint8_t letter, std::uint16_t length, const std::uint8_t* p) {
  const std::uint32_t max_units = kMaxSizeInDots / unit_page_;
  switch (letter) {
    case 'C': {
      const std::uint32_t value = length == 4 ? le32(p) : 0;
      if (length != 4 || y_ != 0 || value == 0 || value > max_units) return fail("invalid or cancelled page length");
      page_length_ = std::int64_t{value} * unit_page_;
      y_ = 0;
      return true;
    }
    case 'c': {
      const std::uint32_t bottom = length == 8 ? le32(p + 4) : 0;
      if (length != 8 || bottom == 0 || bottom > max_units) return fail("invalid page margins");
      const std::int32_t top = static_cast<std::int32_t>(le32(p));
      top_margin_ = std::int64_t{top} * unit_page_;
      page_length_ = std::int64_t{bottom} * unit_page_;
      y_ = 0;
      top_margin_nonzero_ = top != 0;
      return true;
    }
    case 'S': {
      const std::uint32_t width = length == 8 ? le32(p) : 0;
      const std::uint32_t paper = length == 8 ? le32(p + 4) : 0;
      if (width == 0 || paper == 0 || width > max_units || paper > max_units) {
        return fail("invalid or cancelled paper size");
      }
      paper_width_ = std::int64_t{width} * unit_page_;
      paper_length_ = std::int64_t{paper} * unit_page_;
      return true;
    }
    case 'U': {
      if (length != 5) return fail("unsupported position units");
      const std::uint32_t base = le16(p + 3);
      const std::uint32_t page = normalized_axis_unit(p[0], base);
      const std::uint32_t vertical = normalized_axis_unit(p[1], base);
      const std::uint32_t horizontal = normalized_axis_unit(p[2], base);
      if (page == 0 || vertical == 0 || horizontal == 0) return fail("unsupported position units");
      unit_page_ = page;
      unit_vertical_ = vertical;
      unit_horizontal_ = horizontal;
      return true;
    }
    case 'D': {
      if (length != 4) return fail("invalid raster resolution");
      const std::uint32_t base = le16(p);
      const std::uint32_t v = p[2];
      const std::uint32_t h = p[3];
      if (v == 0 || h == 0 || base % v != 0 || base % h != 0) return fail("invalid raster resolution");
      d_.x_dpi_ = base / h;
      d_.y_dpi_ = base / v;
      return true;
    }
    case 'K':
      if (length != 2 || p[0] != 0 || p[1] >= 3) return fail("invalid color mode");
      return true;
    case 'e':
      if (length != 2 || p[0] != 0 || p[1] != 0x11) return fail("unsupported dot control");
      dot_control_seen_ = true;
      return true;
    case 'i':
      if (length != 1 || p[0] != 1) return fail("unsupported weave mode");
      return true;
    case 'm':
      if (length != 4) return fail("invalid print mode");
      print_mode_seen_ = true;
      print_mode_ = le32(p);
      return true;
    default:
      error_ = "Tavik TVR at byte " + std::to_string(command_offset_) + ": unsupported graphics command " +
               std::to_string(letter);
      return false;
  }
}

bool TavikPrnDecoder::JobParser::raster_record() {
  std::uint8_t p[12];
  if (!d_.read(p, sizeof p)) return fail("truncated raster record");
  const std::uint8_t colour = p[0];
  const std::uint8_t compression = p[1];
  const std::uint8_t depth = p[2];
  const std::uint32_t bytes_per_row = le16(p + 3);
  const std::uint32_t rows = le16(p + 5);
  const std::uint8_t layout = p[7];
  const std::uint32_t payload_size = le32(p + 8);
  const bool r600 = d_.r600();

  if (layout == 1 && !r600) {
    return fail(
        "R600-style raster layout requires explicit R600 model, independent image dimensions and nozzle "
        "calibration in Tavik settings");
  }
  if (layout != (r600 ? 1 : 0) || (compression != 4 && compression != 5) || depth != 2) {
    return fail("unsupported raster encoding or bit depth");
  }

  std::uint32_t x_resolution = 0;
  std::uint32_t y_resolution = 0;
  if (r600) {
    if (d_.x_dpi_ == 300 && d_.y_dpi_ == 300 && print_mode_seen_) {
      x_resolution = r600_print_x_dpi(print_mode_);
      y_resolution = 600;
    }
  } else if ((d_.x_dpi_ == 600 && d_.y_dpi_ == 600) || (d_.x_dpi_ == 1200 && d_.y_dpi_ == 600) ||
             (d_.x_dpi_ == 1200 && d_.y_dpi_ == 1200)) {
    x_resolution = d_.x_dpi_;
    y_resolution = d_.y_dpi_;
  }
  if (x_resolution == 0) return fail("missing or unsupported raster resolution");

  if (paper_width_ == 0 || paper_length_ == 0 || !dot_control_seen_ ||
      top_margin_ != (r600 ? kR600TopMargin : std::int64_t{0})) {
    return fail("unsupported page geometry or missing dot control");
  }
  const std::int64_t dots_across = 2400 / x_resolution;
  const std::int64_t dots_down = 2400 / y_resolution;
  if (x_ % dots_across != 0 || y_ % dots_down != 0) return fail("raster origin is off the pixel grid");
  // Raster advances move x without a position command; past this bound the
  // column would no longer fit the record.
  if (x_ >= kPositionLimit) return fail("position is outside supported page geometry");

  const int plane = plane_of_colour(colour);
  const std::uint64_t decoded = std::uint64_t{bytes_per_row} * rows;
  if (plane < 0 || decoded == 0 || decoded > kMaxRecordBytes || payload_size == 0 || payload_size > kMaxRecordBytes ||
      (compression == 4 && payload_size != decoded)) {
    return fail("invalid or oversized raster record");
  }
  if (r600 && rows != kR600NozzleRows) return fail("R600 requires 400-nozzle raster packets");
  if (d_.records_.size() >= kMaxRecords) return fail("too many raster records");
  if (d_.records_.empty()) {
    if (command_offset_ > std::numeric_limits<std::uint32_t>::max()) return fail("job header is too large");
    d_.job_header_size_ = static_cast<std::uint32_t>(command_offset_);
  }

  Record record;
  record.payload_offset = d_.position_;
  record.payload_size = payload_size;
  record.x_origin = static_cast<std::uint32_t>(x_ / dots_across);
  record.bytes_per_row = bytes_per_row;
  record.rows = rows;
  record.channel = static_cast<std::uint8_t>(plane);
  record.compression = compression;
  if (r600) {
    // Cyan, yellow and white nozzles sit one page row below magenta and
    // black on the head.
    const bool lower_row = plane == 0 || plane == 2 || plane == 4;
    record.row_origin = y_ / 4 - kR600RowOffset - (lower_row ? 1 : 0);
    record.row_step = 2;
    record.column_step = static_cast<std::uint8_t>(x_resolution / 300);
  } else {
    record.row_origin = y_ / dots_down;
    record.row_step = 1;
    record.column_step = 1;
  }
  d_.records_.push_back(record);
  d_.payload_bytes_ += payload_size;
  if (!d_.skip(payload_size)) return fail("truncated raster payload");

  x_ += std::int64_t{bytes_per_row} * 4 * (2400 / d_.x_dpi_);
  if (!r600 && x_ > paper_width_) x_ = 0;
  return true;
}

bool TavikPrnDecoder::JobParser::finish_page() {
  if (remote_ || !page_ended_ || (job_start_seen_ && !job_end_seen_)) return fail("missing page or job terminator");
  if (d_.records_.empty()) return fail("no raster records");

  if (d_.r600()) {
    d_.x_dpi_ = r600_print_x_dpi(print_mode_);
    d_.y_dpi_ = 600;
    d_.width_ = d_.options_.image_width;
    d_.height_ = d_.options_.image_height;
    if (std::uint64_t{d_.width_} * (2400 / d_.x_dpi_) > static_cast<std::uint64_t>(paper_width_) ||
        std::uint64_t{d_.height_} * 4 > static_cast<std::uint64_t>(paper_length_)) {
      return fail("R600 image canvas exceeds the declared physical page");
    }
  } else {
    const std::int64_t length = page_length_ != 0 && page_length_ < paper_length_ ? page_length_ : paper_length_;
    d_.width_ = static_cast<std::uint32_t>(ceil_div(static_cast<std::uint64_t>(paper_width_), 2400 / d_.x_dpi_));
    d_.height_ = static_cast<std::uint32_t>(ceil_div(static_cast<std::uint64_t>(length), 2400 / d_.y_dpi_));
  }
  if (d_.width_ > kMaxPageWidth) return fail("page is too wide to decode safely");

  std::stable_sort(d_.records_.begin(), d_.records_.end(),
                   [](const Record& a, const Record& b) { return a.row_origin < b.row_origin; });
  return true;
}

}  // namespace dtf
