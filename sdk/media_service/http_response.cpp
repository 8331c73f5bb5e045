#include "sdk/media_service/http_response.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sdk/media_service/logger.h"

namespace msc {
namespace {

// One line of text up to LF, the CR kept as the line's last byte; false
// when no LF follows in the rest.
bool next_line(const std::string& text, size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  const size_t lf = text.find('\n', pos);
  if (lf == std::string::npos) {
    line = text.substr(pos);
    pos = text.size();
    return true;
  }
  line = text.substr(pos, lf - pos);
  pos = lf + 1;
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void strip_cr(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

// The status line: a version word, a status number, the rest. false when
// the words cannot be read.
bool read_status_line(const std::string& line, std::string& version, long& status) {
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  const size_t v = i;
  while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  version = line.substr(v, i - v);
  if (version.empty()) return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const size_t s = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && i - s < 4) ++i;
  if (i == s) return false;
  status = std::strtol(line.substr(s, i - s).c_str(), nullptr, 10);
  return true;
}

}  // namespace

HttpResponseReader::HttpResponseReader(std::ostream& headers, std::ostream* body, bool early_body, size_t max_body)
    : m_headers(headers), m_body(body), m_early_body(early_body), m_max_body(max_body) {}

HttpResponseReader::State HttpResponseReader::Fail(const char* why) {
  m_error = why;
  m_result = -1;
  m_state = State::kFailed;
  return m_state;
}

HttpResponseReader::State HttpResponseReader::Done(int result) {
  m_result = result;
  m_state = State::kDone;
  m_buffer.clear();
  return m_state;
}

void HttpResponseReader::WriteBody(const char* data, size_t size) {
  if (m_body != nullptr && size > 0) m_body->write(data, static_cast<std::streamsize>(size));
}

HttpResponseReader::State HttpResponseReader::Feed(const char* data, size_t size) {
  if (m_state != State::kNeedMore) return m_state;
  if (m_phase == Phase::kHeaders) {
    m_buffer.append(data, size);
    if (m_buffer.find("\r\n\r\n") == std::string::npos) {
      if (m_buffer.size() > kMaxHeaderBytes) return Fail("header section too long");
      return State::kNeedMore;
    }
    return ParseHeaders(false);
  }
  m_buffer.append(data, size);
  return ContinueBody(false);
}

HttpResponseReader::State HttpResponseReader::Finish() {
  if (m_state != State::kNeedMore) return m_state;
  if (m_phase == Phase::kHeaders) {
    // End of stream before the empty line: what arrived is all there is.
    if (m_buffer.empty()) return Fail("connection closed before the reply");
    return ParseHeaders(true);
  }
  return ContinueBody(true);
}

HttpResponseReader::State HttpResponseReader::ParseHeaders(bool at_end) {
  size_t pos = 0;
  std::string line;
  std::string version;
  long status = 0;
  if (!next_line(m_buffer, pos, line) || !read_status_line(line, version, status)) return Done(400);
  if (version.size() < 5 || version.compare(0, 5, "HTTP/") != 0) return Done(400);
  if (status < 100 || status > 999) return Done(400);
  if (status != 200) {
    MSC_LOG("SendRecv", "Error HTTP:%d", static_cast<int>(status));
    return Done(static_cast<int>(status));
  }

  uint64_t content_length = 0;
  bool chunked = false;
  while (next_line(m_buffer, pos, line)) {
    if (line == "\r" || line.empty()) break;
    if (line.find("DeckAPI-body:") != std::string::npos) {
      // The management application can carry a short body inside its header
      // section: the second line after the marker is that body.
      std::string skipped;
      std::string carried;
      next_line(m_buffer, pos, skipped);
      if (next_line(m_buffer, pos, carried)) {
        strip_cr(carried);
        WriteBody(carried.data(), carried.size());
      }
      continue;
    }
    m_headers << line << '\n';
    if (content_length != 0 || chunked) continue;
    if (line.find("Transfer-Encoding: chunked") != std::string::npos) {
      chunked = true;
      continue;
    }
    const std::string lowered = lower(line);
    const size_t marker = lowered.find("content-length: ");
    if (marker == std::string::npos) continue;
    size_t i = marker + 16;
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return Fail("unreadable Content-Length");
    uint64_t value = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
      value = value * 10 + static_cast<uint64_t>(line[i] - '0');
      if (value > m_max_body) return Fail("announced body larger than allowed");
    }
    content_length = value;
  }
  m_headers << '\n';
  m_buffer.erase(0, pos);
  m_result = 200;
  if (m_body == nullptr) return Done(200);

  if (content_length != 0) {
    m_phase = Phase::kSized;
    m_remaining = content_length;
    if (m_early_body) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(m_buffer.size(), content_length * 2));
      WriteBody(m_buffer.data(), take);
      m_buffer.erase(0, take);
      m_remaining = take >= content_length ? 0 : content_length - take;
      if (m_remaining == 0) return Done(200);
    }
  } else if (chunked) {
    m_phase = Phase::kChunkSize;
  } else {
    return Done(200);
  }
  return ContinueBody(at_end);
}

HttpResponseReader::State HttpResponseReader::ContinueBody(bool at_end) {
  for (;;) {
    switch (m_phase) {
      case Phase::kSized: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(m_buffer.size(), m_remaining));
        WriteBody(m_buffer.data(), take);
        m_buffer.erase(0, take);
        m_remaining -= take;
        if (m_remaining == 0) return Done(200);
        if (at_end) return Fail("connection closed inside the body");
        return State::kNeedMore;
      }
      case Phase::kChunkSize: {
        const size_t lf = m_buffer.find('\n');
        if (lf == std::string::npos) {
          if (m_buffer.size() > kMaxChunkLine) return Fail("chunk size line too long");
          if (at_end) return Fail("connection closed before the last chunk");
          return State::kNeedMore;
        }
        if (lf > kMaxChunkLine) return Fail("chunk size line too long");
        std::string line = m_buffer.substr(0, lf);
        m_buffer.erase(0, lf + 1);
        strip_cr(line);
        if (line.empty()) continue;  // blank lines between chunks are tolerated
        uint64_t size = 0;
        size_t i = 0;
        for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
          if (i >= 16) return Fail("chunk size too long");
          const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
          size = size * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (i == 0) return Fail("unreadable chunk size");
        if (i < line.size() && line[i] != ';' && line[i] != ' ' && line[i] != '\t') return Fail("unreadable chunk size");
        if (size == 0) {
          m_phase = Phase::kEnd;
          return Done(200);
        }
        if (size > m_max_body || m_body_total + size > m_max_body) return Fail("chunked body larger than allowed");
        m_body_total += size;
        m_remaining = size;
        m_phase = Phase::kChunkData;
        continue;
      }
      case Phase::kChunkData: {
        const size_t take = static_cast<size_t>(std::min<uint64_t>(m_buffer.size(), m_remaining));
        WriteBody(m_buffer.data(), take);
        m_buffer.erase(0, take);
        m_remaining -= take;
        if (m_remaining > 0) {
          if (at_end) return Fail("connection closed inside a chunk");
          return State::kNeedMore;
        }
        m_phase = Phase::kChunkEnd;
        continue;
      }
      case Phase::kChunkEnd: {
        // The chunk's data ends with CR LF (a bare LF is tolerated).
        if (m_buffer.empty() || (m_buffer[0] == '\r' && m_buffer.size() < 2)) {
          if (at_end) return Fail("connection closed after a chunk");
          return State::kNeedMore;
        }
        if (m_buffer.compare(0, 2, "\r\n") == 0) {
          m_buffer.erase(0, 2);
        } else if (m_buffer[0] == '\n') {
          m_buffer.erase(0, 1);
        } else {
          return Fail("chunk not followed by a line end");
        }
        m_phase = Phase::kChunkSize;
        continue;
      }
      case Phase::kHeaders:
      case Phase::kEnd:
        return Done(200);
    }
  }
}

}  // namespace msc
