// Process-wide decoder limits for qpdf 11.
//
// qpdf 11 has no memory limits for its decoders: a few kilobytes of Flate
// or run-length data may inflate to gigabytes inside an object stream, and
// a Flate predictor allocates its row buffers from /Columns before it sees a
// byte. qpdf lets an application replace the decoder of a filter name for
// the whole process, so the Flate and run-length decoders are replaced here
// by bounded ones (qpdf's own Pl_Flate and Pl_RunLength behind a byte
// counter, and predictor stages of our own that check their row size before
// allocating), and LZW is refused outright. Every qpdf decode in the process
// goes through them, including the object and cross-reference streams qpdf
// reads while it opens a file.

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "imaging/pdf_white/pdf_document_internal.h"

namespace dtf::pdf_white {

namespace {

// Working memory each decoder may use: its output for Flate and run-length
// data, its row buffers for a predictor.
constexpr std::uint64_t kDecoderMemoryLimit = 134217728;  // 128 MiB

// Every bounded decoder holds a 64 KiB output buffer and zlib state; a
// stream whose /Filter repeats FlateDecode thousands of times would build
// that many. No real file chains more than a few filters.
constexpr int kMaxChainedDecoders = 16;
thread_local int live_decoders = 0;

class DecoderSlot {
 public:
  DecoderSlot() {
    if (live_decoders >= kMaxChainedDecoders) {
      throw std::runtime_error("PDF White: stream chains more bounded decoders than allowed");
    }
    ++live_decoders;
  }
  ~DecoderSlot() { --live_decoders; }
  DecoderSlot(const DecoderSlot&) = delete;
  DecoderSlot& operator=(const DecoderSlot&) = delete;
};

// Passes bytes on and throws once more than `limit` have gone through.
class OutputLimit : public Pipeline {
 public:
  OutputLimit(Pipeline* next, std::uint64_t limit, const char* message)
      : Pipeline("ZUVRA decoder output limit", next), limit_(limit), message_(message) {}

  void write(unsigned char const* data, size_t length) override {
    if (length > limit_ - written_) throw std::runtime_error(message_);
    written_ += length;
    getNext()->write(data, length);
  }
  void finish() override { getNext()->finish(); }

 private:
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
  const char* message_;
};

// Collects rows of a fixed size and hands each complete row to decode_row.
// A partial last row is completed with zero bytes, as qpdf's own predictors
// do.
class RowPipeline : public Pipeline {
 public:
  RowPipeline(const char* identifier, Pipeline* next, std::size_t row_bytes)
      : Pipeline(identifier, next), row_(row_bytes, 0) {}

  void write(unsigned char const* data, size_t length) override {
    while (length > 0) {
      const std::size_t take = std::min(length, row_.size() - filled_);
      std::memcpy(row_.data() + filled_, data, take);
      filled_ += take;
      data += take;
      length -= take;
      if (filled_ == row_.size()) flush_row();
    }
  }

  void finish() override {
    if (filled_ > 0) {
      std::fill(row_.begin() + static_cast<std::ptrdiff_t>(filled_), row_.end(), 0);
      flush_row();
    }
    getNext()->finish();
  }

 protected:
  virtual void decode_row(std::vector<unsigned char>& row) = 0;

 private:
  void flush_row() {
    decode_row(row_);
    filled_ = 0;
  }

  std::vector<unsigned char> row_;
  std::size_t filled_ = 0;
};

// PNG predictors (PDF predictors 10 to 15): every row starts with its own
// filter type byte (PNG specification, section 9: None, Sub, Up, Average,
// Paeth). Unknown filter types pass the row unchanged, as in qpdf.
class PngPredictor : public RowPipeline {
 public:
  PngPredictor(Pipeline* next, std::size_t row_bytes, std::size_t pixel_bytes)
      : RowPipeline("ZUVRA PNG predictor", next, row_bytes + 1), bpp_(pixel_bytes), previous_(row_bytes, 0) {}

 protected:
  void decode_row(std::vector<unsigned char>& row) override {
    unsigned char* cur = row.data() + 1;
    const unsigned char* up = previous_.data();
    const std::size_t n = previous_.size();
    switch (row[0]) {
      case 1:
        for (std::size_t i = bpp_; i < n; ++i) cur[i] = static_cast<unsigned char>(cur[i] + cur[i - bpp_]);
        break;
      case 2:
        for (std::size_t i = 0; i < n; ++i) cur[i] = static_cast<unsigned char>(cur[i] + up[i]);
        break;
      case 3:
        for (std::size_t i = 0; i < n; ++i) {
          const int left = i >= bpp_ ? cur[i - bpp_] : 0;
          cur[i] = static_cast<unsigned char>(cur[i] + (left + up[i]) / 2);
        }
        break;
      case 4:
        for (std::size_t i = 0; i < n; ++i) {
          const int a = i >= bpp_ ? cur[i - bpp_] : 0;
          const int b = up[i];
          const int c = i >= bpp_ ? up[i - bpp_] : 0;
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          cur[i] = static_cast<unsigned char>(cur[i] + predicted);
        }
        break;
      default:
        break;
    }
    std::memcpy(previous_.data(), cur, n);
    getNext()->write(cur, n);
  }

 private:
  std::size_t bpp_;
  std::vector<unsigned char> previous_;
};

// TIFF predictor 2 (horizontal differencing, TIFF 6.0 section 14): each
// sample after the first pixel of a row is stored as its difference from
// the same component of the pixel to its left, modulo 2^bits.
class TiffPredictor : public RowPipeline {
 public:
  TiffPredictor(Pipeline* next, std::size_t row_bytes, std::size_t columns, std::size_t colors, unsigned bits)
      : RowPipeline("ZUVRA TIFF predictor", next, row_bytes), samples_(columns * colors), colors_(colors),
        bits_(bits) {}

 protected:
  void decode_row(std::vector<unsigned char>& row) override {
    unsigned char* r = row.data();
    if (bits_ == 8) {
      for (std::size_t k = colors_; k < samples_; ++k) r[k] = static_cast<unsigned char>(r[k] + r[k - colors_]);
    } else if (bits_ == 16) {
      for (std::size_t k = colors_; k < samples_; ++k) {
        const unsigned v = ((r[2 * k] << 8) | r[2 * k + 1]) + ((r[2 * (k - colors_)] << 8) | r[2 * (k - colors_) + 1]);
        r[2 * k] = static_cast<unsigned char>(v >> 8);
        r[2 * k + 1] = static_cast<unsigned char>(v);
      }
    } else {
      // 1, 2 or 4 bits: samples never straddle a byte.
      const unsigned mask = (1u << bits_) - 1;
      auto get = [&](std::size_t k) {
        const std::size_t bit = k * bits_;
        return (r[bit / 8] >> (8 - bits_ - bit % 8)) & mask;
      };
      auto set = [&](std::size_t k, unsigned v) {
        const std::size_t bit = k * bits_;
        const unsigned shift = 8 - bits_ - static_cast<unsigned>(bit % 8);
        r[bit / 8] = static_cast<unsigned char>((r[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
      };
      for (std::size_t k = colors_; k < samples_; ++k) set(k, get(k) + get(k - colors_));
      // The bits after the last sample are padding; qpdf writes them as 0.
      const std::size_t used_bits = samples_ * bits_;
      if (used_bits % 8 != 0) r[used_bits / 8] &= static_cast<unsigned char>(0xFF00u >> (used_bits % 8));
    }
    getNext()->write(r, row.size());
  }

 private:
  std::size_t samples_;
  std::size_t colors_;
  unsigned bits_;
};

class BoundedFlate : public QPDFStreamFilter {
 public:
  bool setDecodeParms(QPDFObjectHandle parms) override {
    if (parms.isNull()) return true;
    if (!parms.isDictionary()) return false;
    for (auto item : parms.ditems()) {
      const std::string& key = item.first;
      QPDFObjectHandle value = item.second;
      if (key != "/Predictor" && key != "/Columns" && key != "/Colors" && key != "/BitsPerComponent") continue;
      if (!value.isInteger()) return false;
      const long long v = value.getIntValue();
      if (key == "/Predictor") predictor_ = v;
      if (key == "/Columns") columns_ = v;
      if (key == "/Colors") colors_ = v;
      if (key == "/BitsPerComponent") bits_ = v;
    }
    if (predictor_ == 1) return true;
    if (predictor_ != 2 && (predictor_ < 10 || predictor_ > 15)) return false;
    constexpr long long kMaxDimension = 0xFFFFFFFFLL;
    if (columns_ < 1 || columns_ > kMaxDimension || colors_ < 1 || colors_ > kMaxDimension) return false;
    return bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8 || bits_ == 16;
  }

  Pipeline* getDecodePipeline(Pipeline* next) override {
    slot_ = std::make_unique<DecoderSlot>();
    Pipeline* tail = next;
    if (predictor_ != 1) {
      // Checked before anything is allocated: qpdf's own predictors would
      // allocate rows of whatever size /Columns asks for.
      const unsigned __int128 row_bits = static_cast<unsigned __int128>(columns_) *
                                         static_cast<unsigned __int128>(colors_) * static_cast<unsigned>(bits_);
      const unsigned __int128 row_bytes = (row_bits + 7) / 8;
      const std::size_t pixel_bytes = static_cast<std::size_t>((colors_ * bits_ + 7) / 8);
      if (predictor_ >= 10) {
        if ((row_bytes + 1) * 2 > kDecoderMemoryLimit) {
          throw std::runtime_error("PDF White: PNG predictor rows exceed the 128 MiB decoder memory limit");
        }
        predictor_stage_ = std::make_unique<PngPredictor>(next, static_cast<std::size_t>(row_bytes), pixel_bytes);
      } else {
        if (row_bytes > kDecoderMemoryLimit) {
          throw std::runtime_error("PDF White: TIFF predictor row exceeds the 128 MiB decoder memory limit");
        }
        predictor_stage_ =
            std::make_unique<TiffPredictor>(next, static_cast<std::size_t>(row_bytes), static_cast<std::size_t>(columns_),
                                            static_cast<std::size_t>(colors_), static_cast<unsigned>(bits_));
      }
      tail = predictor_stage_.get();
    }
    limit_ = std::make_unique<OutputLimit>(tail, kDecoderMemoryLimit, "PDF White: Flate decoder memory limit exceeded");
    // qpdf hooks its warning callback onto the Pl_Flate at the head of the
    // pipeline it gets back, so Flate warnings still reach the document.
    flate_ = std::make_unique<Pl_Flate>("ZUVRA bounded Flate decoder", limit_.get(), Pl_Flate::a_inflate);
    return flate_.get();
  }

 private:
  long long predictor_ = 1;
  long long columns_ = 1;
  long long colors_ = 1;
  long long bits_ = 8;
  std::unique_ptr<DecoderSlot> slot_;
  std::unique_ptr<Pipeline> predictor_stage_;
  std::unique_ptr<Pipeline> limit_;
  std::unique_ptr<Pipeline> flate_;
};

class BoundedRunLength : public QPDFStreamFilter {
 public:
  Pipeline* getDecodePipeline(Pipeline* next) override {
    slot_ = std::make_unique<DecoderSlot>();
    limit_ = std::make_unique<OutputLimit>(next, kDecoderMemoryLimit,
                                           "PDF White: run-length decoder memory limit exceeded");
    decoder_ = std::make_unique<Pl_RunLength>("ZUVRA bounded run-length decoder", limit_.get(), Pl_RunLength::a_decode);
    return decoder_.get();
  }
  bool isSpecializedCompression() override { return true; }

 private:
  std::unique_ptr<DecoderSlot> slot_;
  std::unique_ptr<Pipeline> limit_;
  std::unique_ptr<Pipeline> decoder_;
};

// Refuses every set of decode parameters, so qpdf treats every LZW stream
// as one it cannot decode.
class DeniedLzw : public QPDFStreamFilter {
 public:
  bool setDecodeParms(QPDFObjectHandle) override { return false; }
  Pipeline* getDecodePipeline(Pipeline*) override {
    throw std::runtime_error("PDF White: denied LZW decoder was unexpectedly requested");
  }
};

}  // namespace

void initialize_qpdf_limits() {
  QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<BoundedFlate>(); });
  QPDF::registerStreamFilter("/RunLengthDecode", [] { return std::make_shared<BoundedRunLength>(); });
  QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<DeniedLzw>(); });
}

}  // namespace dtf::pdf_white
