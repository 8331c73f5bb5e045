#include "sdk/resgen/command_resource_writer.h"

namespace dtf::sdk_resgen {

namespace {

// Every number of the file is a signed 32-bit integer, least significant
// byte first.
void put_int(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_bytes(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_element(std::vector<uint8_t>& out, const CommandElementSpec& e, int32_t layout) {
  put_int(out, e.kind);
  put_int(out, e.data_type);
  if (layout >= 101) put_int(out, e.default_output_type);
  if (layout >= 110) put_int(out, e.byte_order);
  switch (e.kind) {
    case 0:
      put_int(out, static_cast<int32_t>(e.bytes.size()));
      put_bytes(out, e.bytes);
      break;
    case 1:
      put_int(out, e.reference_id);
      put_int(out, e.length_limit);
      out.push_back(e.pad_flag);
      out.push_back(e.fill_byte);
      break;
    case 2:
      put_int(out, e.calculation);
      put_int(out, e.first);
      put_int(out, e.last);
      break;
    case 3:
      put_int(out, static_cast<int32_t>(e.bytes.size()));
      put_int(out, e.repeat_count);
      put_bytes(out, e.bytes);
      break;
    default:
      break;
  }
}

}  // namespace

CommandElementSpec direct_element(std::vector<uint8_t> bytes, int32_t default_output_type) {
  CommandElementSpec e;
  e.kind = 0;
  e.bytes = std::move(bytes);
  e.default_output_type = default_output_type;
  return e;
}

CommandElementSpec reference_element(int32_t reference_id, int32_t data_type, int32_t byte_order,
                                     int32_t length_limit, uint8_t pad_flag, uint8_t fill_byte,
                                     int32_t default_output_type) {
  CommandElementSpec e;
  e.kind = 1;
  e.reference_id = reference_id;
  e.data_type = data_type;
  e.byte_order = byte_order;
  e.length_limit = length_limit;
  e.pad_flag = pad_flag;
  e.fill_byte = fill_byte;
  e.default_output_type = default_output_type;
  return e;
}

CommandElementSpec calc_element(int32_t calculation, int32_t first, int32_t last, int32_t data_type,
                                int32_t byte_order) {
  CommandElementSpec e;
  e.kind = 2;
  e.calculation = calculation;
  e.first = first;
  e.last = last;
  e.data_type = data_type;
  e.byte_order = byte_order;
  return e;
}

CommandElementSpec repetition_element(std::vector<uint8_t> pattern, int32_t repeat_count) {
  CommandElementSpec e;
  e.kind = 3;
  e.bytes = std::move(pattern);
  e.repeat_count = repeat_count;
  return e;
}

std::vector<uint8_t> encode_command_resource(const CommandResourceSpec& spec) {
  std::vector<uint8_t> out = {'C', 'O', 'M', 'R', 'E', 'S', '_'};
  for (size_t i = 0; i < 3; ++i) out.push_back(i < spec.version_text.size() ? spec.version_text[i] : ' ');
  put_int(out, static_cast<int32_t>(spec.phases.size()));
  for (const PhaseSpec& phase : spec.phases) {
    put_int(out, phase.number);
    put_int(out, static_cast<int32_t>(phase.commands.size()));
    for (const CommandSpec& command : phase.commands) {
      put_int(out, static_cast<int32_t>(command.elements.size()));
      for (const CommandElementSpec& e : command.elements) put_element(out, e, spec.layout);
    }
  }
  return out;
}

CommandResourceSpec synthetic_command_resource(Series series) {
  constexpr uint8_t ESC = 0x1B;
  // Parameters the commands carry: the print resolution (770, 771) and the
  // application identifier text (1282).
  constexpr int32_t kResolutionX = 770;
  constexpr int32_t kResolutionY = 771;
  constexpr int32_t kAppId = 1282;
  constexpr int32_t kBytes16 = 2;
  constexpr int32_t kBytes8 = 0;
  constexpr int32_t kMsbFirst = 2;

  CommandResourceSpec s;
  // Phase numbers: 0 create, 2 start job, 3 page init, 6 terminate page,
  // 9 end job, 10 delete.
  s.phases.push_back({0, {{{direct_element({ESC, '@'})}}}});
  PhaseSpec job{2, {}};
  // A remote-mode header whose length field counts the body that follows.
  job.commands.push_back({{direct_element({ESC, '(', 'R'}), calc_element(0, 2, 2, kBytes16),
                           direct_element({0x00, 'R', 'E', 'M', 'O', 'T', 'E', '1'})}});
  // The resolution in 16-bit fields, most significant byte first, with a
  // one-byte checksum over both.
  job.commands.push_back({{direct_element({'S', 'T'}), reference_element(kResolutionX, kBytes16, kMsbFirst),
                           reference_element(kResolutionY, kBytes16, kMsbFirst), calc_element(1, 1, 2, kBytes8)}});
  // The application identifier, padded to 16 bytes with blanks; left out
  // when none is set.
  job.commands.push_back({{direct_element({ESC, 'I', 'D'}), reference_element(kAppId, 6, 0, 16, 1, ' ', 1)}});
  s.phases.push_back(job);
  s.phases.push_back({3, {{{direct_element({ESC, 'i'}), repetition_element({0x00}, 16)}}}});
  s.phases.push_back({6, {{{direct_element({0x0C})}}}});
  s.phases.push_back({9, {{{direct_element({ESC, '@'})}}}});
  s.phases.push_back({10, {}});
  if (series == Series::za51) {
    // The 51-series resource is of version 101: no byte-order fields.
    s.version_text = "101";
    s.layout = 101;
  }
  return s;
}

}  // namespace dtf::sdk_resgen
