#include "testing/peers/board_simulator/board_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "direct_print/wire/outer_frame.h"
#include "direct_print/wire/outer_frame_stream_parser.h"
#include "testing/peers/board_simulator/board_messages.h"

namespace dtf::testing {

using namespace dtf::direct_print;
using Clock = std::chrono::steady_clock;

BoardSimulatorJobRoles board_simulator_job_roles(const DirectPrintProfile& profile) {
  const ProtocolSpec& protocol = profile.protocol;
  const auto tuple_of = [&](const std::string& name) -> std::optional<CommandTuple> {
    const auto it = protocol.commands.find(name);
    if (it == protocol.commands.end()) return std::nullopt;
    return it->second.tuple;
  };
  BoardSimulatorJobRoles roles;
  roles.job_start = tuple_of("job_start");
  roles.pass_end = tuple_of("pass_end");
  roles.cancel = tuple_of("cancel");
  roles.pause = tuple_of(protocol.job_flow.pause_command);
  roles.resume = tuple_of(protocol.job_flow.resume_command);
  return roles;
}

namespace {

enum class JobEvent { start_printing, paused, resumed, cancelled, finished };

struct Outgoing {
  Clock::time_point due;
  std::uint64_t order = 0;
  std::vector<std::uint8_t> bytes;
  bool close_after = false;
};

Clock::duration ms(std::uint32_t value) { return std::chrono::milliseconds(value); }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct BoardSimulator::Impl {
  explicit Impl(BoardSimulatorOptions o)
      : options(std::move(o)),
        profile(options.profile),
        protocol(profile->protocol),
        variant(options.header_variant.value_or(protocol.outer_header_checksum_variants.front())),
        roles(options.roles.value_or(board_simulator_job_roles(*profile))),
        model(board_status_model(*profile)),
        parser(protocol) {
    for (const auto& [name, command] : protocol.commands) command_names.emplace(tuple_key(command.tuple), name);
  }

  static std::uint32_t tuple_key(const CommandTuple& t) {
    return (std::uint32_t{t.type} << 24) | (std::uint32_t{t.group} << 16) | t.value;
  }

  BoardSimulatorOptions options;
  std::shared_ptr<const DirectPrintProfile> profile;
  const ProtocolSpec& protocol;
  OuterHeaderChecksumVariant variant;
  BoardSimulatorJobRoles roles;
  BoardStatusModel model;
  std::map<std::uint32_t, std::string> command_names;
  std::uint16_t bound_port = 0;

  int listen_fd = -1;
  int wake_fd = -1;
  std::thread thread;

  // Everything below is guarded by `mutex`; the server thread releases it
  // only while it waits in poll.
  mutable std::mutex mutex;
  mutable std::condition_variable received_changed;
  bool stopping = false;
  int client_fd = -1;
  std::uint64_t connection_count = 0;
  OuterFrameStreamParser parser;
  std::vector<std::uint8_t> write_buffer;
  bool close_when_flushed = false;
  std::vector<Outgoing> queue;
  std::uint64_t next_order = 0;
  std::vector<BoardFault> faults;
  bool unresponsive = false;
  bool refuse = false;
  std::map<std::string, std::vector<InnerRecord>> reply_records;
  DirectPrintStatusValues overrides;
  BoardJobState job = BoardJobState::idle;
  // What the board shows at rest: idle, or the outcome of the last job.
  DirectPrintStatusValues resting;
  std::uint32_t job_correlation = 0;
  std::optional<std::pair<Clock::time_point, JobEvent>> job_event;
  Clock::time_point next_status{};
  std::uint32_t board_sequence = 0;
  std::vector<BoardReceivedFrame> received;
  std::uint64_t notes = 0;

  void wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
  }

  // ---- outgoing frames ----------------------------------------------------

  // Applies the first fault that matches; false when the frame is dropped.
  bool apply_faults(BoardFrameClass cls, const std::optional<CommandTuple>& tuple, Outgoing& out) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      BoardFault& fault = *it;
      if (fault.target != BoardFrameClass::any && fault.target != cls) continue;
      if (fault.tuple && !(tuple && *tuple == *fault.tuple)) continue;
      if (fault.skip > 0) {
        --fault.skip;
        return true;
      }
      const BoardFault applied = fault;
      if (fault.times == 1) {
        faults.erase(it);
      } else if (fault.times > 1) {
        --fault.times;
      }
      std::vector<std::uint8_t>& bytes = out.bytes;
      const std::size_t keep = applied.keep_bytes != 0 ? std::min<std::size_t>(applied.keep_bytes, bytes.size())
                                                       : bytes.size() / 2;
      switch (applied.action) {
        case BoardFaultAction::drop:
          return false;
        case BoardFaultAction::delay:
          out.due += ms(applied.delay_ms);
          break;
        case BoardFaultAction::corrupt_payload:
          bytes[bytes.size() > kOuterHeaderBytes ? bytes.size() - 1 : 5] ^= 0x5A;
          break;
        case BoardFaultAction::corrupt_header:
          bytes[5] ^= 0x5A;
          break;
        case BoardFaultAction::cut:
          bytes.resize(keep);
          break;
        case BoardFaultAction::close_mid_frame:
          bytes.resize(keep);
          out.close_after = true;
          break;
        case BoardFaultAction::request_replay:
          if (bytes.size() >= kOuterHeaderBytes && bytes[8] == kOuterFrameAcknowledge) {
            bytes = build_outer_frame(protocol, wire_u32(bytes.data() + 4), kOuterFrameReplayRequest, {}, variant);
          }
          break;
      }
      return true;
    }
    return true;
  }

  void emit(BoardFrameClass cls, const std::optional<CommandTuple>& tuple, std::vector<std::uint8_t> bytes,
            std::uint32_t delay_ms) {
    if (client_fd < 0 || unresponsive || bytes.empty()) return;
    Outgoing out{Clock::now() + ms(delay_ms), next_order++, std::move(bytes), false};
    if (!apply_faults(cls, tuple, out)) return;
    queue.push_back(std::move(out));
  }

  void emit_message(BoardFrameClass cls, const CommandTuple& tuple, std::uint32_t correlation,
                    const std::vector<InnerRecord>& records, std::uint32_t delay_ms) {
    const std::vector<std::uint8_t> payload = board_message_payload(protocol, tuple, correlation, records);
    emit(cls, tuple, build_outer_frame(protocol, ++board_sequence, kOuterFrameSemantic, payload, variant), delay_ms);
  }

  DirectPrintStatusValues current_status() const {
    DirectPrintStatusValues status;
    switch (job) {
      case BoardJobState::idle:
        status = resting;
        break;
      case BoardJobState::paused:
        status = model.paused;
        break;
      case BoardJobState::starting:
        status = resting;
        break;
      default:
        // Printing, and the transitions out of it until they settle.
        status = model.printing;
        break;
    }
    for (const auto& [vid, value] : overrides) status[vid] = value;
    return status;
  }

  void emit_status(BoardFrameClass cls, std::uint32_t correlation, std::uint32_t delay_ms) {
    emit_message(cls, protocol.status_triplet, correlation, board_status_records(protocol, current_status()), delay_ms);
  }

  // ---- host frames ----------------------------------------------------------

  void schedule(JobEvent event, std::uint32_t after_ms) { job_event = {Clock::now() + ms(after_ms), event}; }

  bool active_job() const { return job != BoardJobState::idle; }

  void play_job_role(const InnerMessage& message) {
    const CommandTuple& tuple = message.tuple;
    if (roles.job_start && tuple == *roles.job_start && job == BoardJobState::idle) {
      job = BoardJobState::starting;
      job_correlation = message.correlation;
      schedule(JobEvent::start_printing, options.board_start_ms);
    } else if (roles.pause && tuple == *roles.pause && job == BoardJobState::printing) {
      job = BoardJobState::pausing;
      schedule(JobEvent::paused, options.pause_settle_ms);
    } else if (roles.resume && tuple == *roles.resume &&
               (job == BoardJobState::paused || job == BoardJobState::pausing)) {
      job = BoardJobState::resuming;
      schedule(JobEvent::resumed, options.resume_settle_ms);
    } else if (roles.cancel && tuple == *roles.cancel && active_job()) {
      job = BoardJobState::cancelling;
      schedule(JobEvent::cancelled, options.cancel_settle_ms);
    } else if (roles.pass_end && tuple == *roles.pass_end && job == BoardJobState::printing) {
      job = BoardJobState::finishing;
      schedule(JobEvent::finished, options.finish_ms);
    }
  }

  void answer_command(const InnerMessage& message) {
    const auto name = command_names.find(tuple_key(message.tuple));
    if (name == command_names.end()) return;
    const CommandSpec& command = protocol.commands.at(name->second);
    if (!command.reply_tuple) return;
    if (*command.reply_tuple == protocol.status_triplet) {
      emit_status(BoardFrameClass::reply, message.correlation, options.reply_delay_ms);
      return;
    }
    const auto records = reply_records.find(name->second);
    emit_message(BoardFrameClass::reply, *command.reply_tuple, message.correlation,
                 records == reply_records.end() ? std::vector<InnerRecord>{} : records->second, options.reply_delay_ms);
  }

  void handle_frame(const OuterFrame& frame) {
    BoardReceivedFrame seen{connection_count, frame.sequence, frame.frame_type, std::nullopt, 0, frame.payload.size()};
    std::optional<InnerMessage> message;
    if (frame.frame_type == kOuterFrameSemantic) {
      InnerParseResult parsed = parse_inner_message(protocol, frame.payload);
      if (parsed.message) {
        seen.tuple = parsed.message->tuple;
        seen.correlation = parsed.message->correlation;
        message = std::move(parsed.message);
      }
    }
    received.push_back(seen);
    received_changed.notify_all();
    // A semantic frame whose inner message does not check is neither
    // acknowledged nor answered: the host's acceptance wait runs out.
    if (frame.frame_type == kOuterFrameSemantic && !message) return;
    if (frame.frame_type != kOuterFrameSemantic && frame.frame_type != kOuterFrameRaster) return;
    emit(BoardFrameClass::acknowledgement, std::nullopt,
         build_outer_frame(protocol, frame.sequence, kOuterFrameAcknowledge, {}, variant), options.ack_delay_ms);
    if (!message) return;
    answer_command(*message);
    play_job_role(*message);
  }

  void read_client() {
    std::uint8_t chunk[65536];
    const ssize_t count = ::recv(client_fd, chunk, sizeof chunk, 0);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      drop_client();
      return;
    }
    if (count < 0) return;
    // Fed in pieces that fit beside what is buffered, taking frames between
    // them: one chunk may end one largest frame and begin the next.
    const std::size_t limit = std::size_t{protocol.max_payload_bytes} + kOuterHeaderBytes;
    std::size_t offset = 0;
    while (offset < static_cast<std::size_t>(count) && client_fd >= 0) {
      const std::size_t room = limit - std::min(limit, parser.buffered_bytes());
      if (room == 0) {
        // A full buffer that holds no frame: start over, as a board clears
        // its receive buffer.
        ++notes;
        parser.clear();
        continue;
      }
      const std::size_t piece = std::min(room, static_cast<std::size_t>(count) - offset);
      parser.append(chunk + offset, piece);
      offset += piece;
      std::string note;
      while (std::optional<OuterFrame> frame = parser.take_frame(&note)) {
        if (!note.empty()) ++notes;
        handle_frame(*frame);
      }
      if (!note.empty()) ++notes;
    }
  }

  // ---- connection -----------------------------------------------------------

  void drop_client() {
    close_fd(client_fd);
    write_buffer.clear();
    queue.clear();
    close_when_flushed = false;
  }

  void accept_client() {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ++connection_count;
    if (refuse) {
      ::close(fd);
      return;
    }
    // One host at a time: a new connection replaces the old one.
    drop_client();
    client_fd = fd;
    parser.reset_connection();
    emit_status(BoardFrameClass::status, 0, 0);
    next_status = Clock::now() + ms(options.status_interval_ms);
  }

  // ---- timeline ---------------------------------------------------------------

  void send_terminal_reply() {
    if (profile->protocol.job_flow.terminal_reply_required) {
      emit_message(BoardFrameClass::terminal_reply, protocol.job_terminal_reply_tuple, job_correlation, {}, 0);
    }
  }

  void run_job_event(JobEvent event) {
    switch (event) {
      case JobEvent::start_printing:
        job = BoardJobState::printing;
        break;
      case JobEvent::paused:
        job = BoardJobState::paused;
        break;
      case JobEvent::resumed:
        job = BoardJobState::printing;
        break;
      case JobEvent::cancelled:
        job = BoardJobState::idle;
        resting = model.cancelled;
        send_terminal_reply();
        break;
      case JobEvent::finished:
        job = BoardJobState::idle;
        resting = model.finished;
        send_terminal_reply();
        break;
    }
    emit_status(BoardFrameClass::status, 0, 0);
  }

  void run_timers() {
    const Clock::time_point now = Clock::now();
    if (job_event && job_event->first <= now) {
      const JobEvent event = job_event->second;
      job_event.reset();
      run_job_event(event);
    }
    if (client_fd >= 0 && options.status_interval_ms > 0 && next_status <= now) {
      emit_status(BoardFrameClass::status, 0, 0);
      next_status = now + ms(options.status_interval_ms);
    }
    std::stable_sort(queue.begin(), queue.end(), [](const Outgoing& a, const Outgoing& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    std::size_t taken = 0;
    while (taken < queue.size() && queue[taken].due <= now && !close_when_flushed) {
      Outgoing& out = queue[taken++];
      write_buffer.insert(write_buffer.end(), out.bytes.begin(), out.bytes.end());
      close_when_flushed = out.close_after;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  void flush() {
    while (client_fd >= 0 && !write_buffer.empty()) {
      const ssize_t sent = ::send(client_fd, write_buffer.data(), write_buffer.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        drop_client();
        return;
      }
      write_buffer.erase(write_buffer.begin(), write_buffer.begin() + sent);
    }
    if (client_fd >= 0 && write_buffer.empty() && close_when_flushed) drop_client();
  }

  int poll_timeout_ms() const {
    Clock::time_point next = Clock::now() + std::chrono::seconds(1);
    if (job_event) next = std::min(next, job_event->first);
    if (client_fd >= 0 && options.status_interval_ms > 0) next = std::min(next, next_status);
    for (const Outgoing& out : queue) next = std::min(next, out.due);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1000));
  }

  void serve() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      run_timers();
      flush();
      pollfd fds[3] = {{wake_fd, POLLIN, 0}, {listen_fd, POLLIN, 0}, {client_fd, POLLIN, 0}};
      if (!write_buffer.empty()) fds[2].events |= POLLOUT;
      const nfds_t count = client_fd >= 0 ? 3 : 2;
      const int timeout = poll_timeout_ms();
      lock.unlock();
      const int ready = ::poll(fds, count, timeout);
      lock.lock();
      if (ready <= 0) continue;
      if ((fds[0].revents & POLLIN) != 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t n = ::read(wake_fd, &drained, sizeof drained);
      }
      if ((fds[1].revents & POLLIN) != 0) accept_client();
      // The descriptor polled may have been replaced while unlocked.
      if (count == 3 && fds[2].fd == client_fd && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        read_client();
      }
    }
  }
};

BoardSimulator::BoardSimulator(BoardSimulatorOptions options) {
  if (!options.profile) throw std::runtime_error("Board simulator needs a profile");
  impl_ = std::make_unique<Impl>(std::move(options));
  Impl& s = *impl_;
  s.resting = s.model.idle;
  s.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s.wake_fd < 0 || s.listen_fd < 0) throw std::runtime_error("Board simulator cannot create its sockets");
  const int on = 1;
  ::setsockopt(s.listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(s.options.port);
  if (inet_pton(AF_INET, s.options.host.c_str(), &address.sin_addr) != 1 ||
      ::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listen_fd, 8) != 0) {
    const std::string reason = std::strerror(errno);
    close_fd(s.listen_fd);
    close_fd(s.wake_fd);
    throw std::runtime_error("Board simulator cannot listen on " + s.options.host + ": " + reason);
  }
  socklen_t length = sizeof address;
  ::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  s.bound_port = ntohs(address.sin_port);
  s.thread = std::thread([&s] { s.serve(); });
}

BoardSimulator::~BoardSimulator() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake();
  impl_->thread.join();
  close_fd(impl_->client_fd);
  close_fd(impl_->listen_fd);
  close_fd(impl_->wake_fd);
}

const std::string& BoardSimulator::host() const { return impl_->options.host; }
std::uint16_t BoardSimulator::port() const { return impl_->bound_port; }

void BoardSimulator::add_fault(const BoardFault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back(fault);
}

void BoardSimulator::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void BoardSimulator::set_unresponsive(bool unresponsive) {
  std::lock_guard lock(impl_->mutex);
  impl_->unresponsive = unresponsive;
}

void BoardSimulator::set_refuse_connections(bool refuse) {
  std::lock_guard lock(impl_->mutex);
  impl_->refuse = refuse;
}

void BoardSimulator::set_reply_records(const std::string& command, std::vector<InnerRecord> records) {
  std::lock_guard lock(impl_->mutex);
  impl_->reply_records[command] = std::move(records);
}

void BoardSimulator::set_status_value(std::uint16_t vid, std::int64_t value) {
  std::lock_guard lock(impl_->mutex);
  impl_->overrides[vid] = value;
  impl_->emit_status(BoardFrameClass::status, 0, 0);
  impl_->wake();
}

void BoardSimulator::clear_status_value(std::uint16_t vid) {
  std::lock_guard lock(impl_->mutex);
  impl_->overrides.erase(vid);
  impl_->emit_status(BoardFrameClass::status, 0, 0);
  impl_->wake();
}

DirectPrintStatusValues BoardSimulator::status() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->current_status();
}

BoardJobState BoardSimulator::job_state() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->job;
}

void BoardSimulator::send_diagnostic(std::int64_t code, std::int64_t level, std::int64_t parameter,
                                     const std::vector<std::uint8_t>& text) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  const std::vector<std::uint8_t> payload = board_diagnostic_payload(s.protocol, code, level, parameter, text);
  s.emit(BoardFrameClass::unsolicited, s.protocol.diagnostics->tuple,
         build_outer_frame(s.protocol, ++s.board_sequence, kOuterFrameSemantic, payload, s.variant), 0);
  s.wake();
}

void BoardSimulator::send_panel_action(const std::string& name) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  const DirectPrintPanelActionSpec& action = s.protocol.panel_actions.at(name);
  std::vector<InnerRecord> records;
  for (const auto& [vid, value] : action.integer_records) records.push_back(make_int64_record(vid, value));
  if (action.bytes_record_vid) {
    records.push_back(InnerRecord{*action.bytes_record_vid, kValueTypeBytes,
                                  static_cast<std::uint32_t>(action.contains.size()), action.contains});
  }
  s.emit_message(BoardFrameClass::unsolicited, action.tuple, 0, records, 0);
  s.wake();
}

void BoardSimulator::send_raw(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->emit(BoardFrameClass::unsolicited, std::nullopt, bytes, 0);
  impl_->wake();
}

void BoardSimulator::complete_job() {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (s.job == BoardJobState::idle) return;
  s.job = BoardJobState::finishing;
  s.schedule(JobEvent::finished, s.options.finish_ms);
  s.wake();
}

void BoardSimulator::close_connection() {
  std::lock_guard lock(impl_->mutex);
  impl_->drop_client();
  impl_->wake();
}

std::vector<BoardReceivedFrame> BoardSimulator::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

bool BoardSimulator::wait_for_received(const std::function<bool(const std::vector<BoardReceivedFrame>&)>& done,
                                       std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->received_changed.wait_for(lock, timeout, [&] { return done(impl_->received); });
}

std::uint64_t BoardSimulator::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connection_count;
}

std::uint64_t BoardSimulator::parser_notes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->notes;
}

}  // namespace dtf::testing
