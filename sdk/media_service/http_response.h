#pragma once

// Reads one HTTP/1.1 reply from the bytes as they arrive: the status line,
// the header lines (with the management application's body-in-header lines),
// then the body by Content-Length or chunked encoding. Everything the peer
// announces is checked before it is believed: the header section, each chunk
// and the whole body have limits, so a reply that claims a huge size, or
// streams without end, fails the exchange instead of growing memory.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace msc {

class HttpResponseReader {
 public:
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  static constexpr size_t kMaxChunkLine = 1024;

  enum class State { kNeedMore, kDone, kFailed };

  // early_body: bytes that arrived with the headers may stand for up to twice
  // the announced length (servers up to version 2.0.0 answer the MDX parse
  // that way).
  HttpResponseReader(std::ostream& headers, std::ostream* body, bool early_body, size_t max_body);

  State Feed(const char* data, size_t size);
  // End of stream.
  State Finish();

  State state() const { return m_state; }
  // The HTTP status (200, another status, 400 for an unreadable status
  // line), or -1 when the exchange failed.
  int result() const { return m_result; }
  // Why a failed exchange failed, for the trace log.
  const std::string& error() const { return m_error; }

 private:
  enum class Phase { kHeaders, kSized, kChunkSize, kChunkData, kChunkEnd, kEnd };

  State ParseHeaders(bool at_end);
  State ContinueBody(bool at_end);
  State Fail(const char* why);
  State Done(int result);
  void WriteBody(const char* data, size_t size);

  std::ostream& m_headers;
  std::ostream* m_body;
  bool m_early_body;
  size_t m_max_body;

  State m_state = State::kNeedMore;
  Phase m_phase = Phase::kHeaders;
  int m_result = -1;
  std::string m_error;
  std::string m_buffer;  // bytes not consumed yet
  uint64_t m_remaining = 0;  // of the sized body or the current chunk
  uint64_t m_body_total = 0;
};

}  // namespace msc
