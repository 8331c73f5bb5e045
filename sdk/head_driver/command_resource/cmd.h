#pragma once

// CCmd: the printer-command resource of one plug-in instance and the
// sending of its phases. At fixed points of a job the print data asks for one
// phase: every command of it is made up into bytes and handed to the output
// spooler, command by command, in file order.

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/head_driver/command_resource/command_resource.h"

class COutputSpooler;

class CCmd {
 public:
  // The send buffer is sized by the phase's largest command; a phase whose
  // commands need more than this cannot be sent.
  static constexpr int64_t kCommandSizeLimit = int64_t{256} << 20;

  CCmd();
  ~CCmd();
  CCmd(const CCmd&) = delete;
  CCmd& operator=(const CCmd&) = delete;

  // True when the resource at the path was read; a path that cannot be
  // opened leaves the header flag as it was.
  bool LoadResource(const char* path, void* context, QV_VALUE_CALLBACK callback);
  // 0 once the resource's header was rejected.
  int32_t CheckFileHeader() const;
  // 0 also when the resource has no such phase; 0x9000000 when the send
  // buffer cannot be made; 0xd000000 when the spooler did not take a
  // command, so that output that never arrived is not reported as sent.
  int32_t SendPhaseCommands(int32_t phase, COutputSpooler* spooler);

  CQvCommandResource* GetResource() const { return m_resource.get(); }

 private:
  std::unique_ptr<CQvCommandResource> m_resource;
  std::vector<uint8_t> m_send_buffer;
};
