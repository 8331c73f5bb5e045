#include "sdk/head_driver/command_resource/cmd.h"

#include <new>

#include "sdk/common/os_file.h"
#include "sdk/common/result_code.h"
#include "sdk/head_driver/spooler/output_spooler.h"

CCmd::CCmd() : m_resource(std::make_unique<CQvCommandResource>()) {}

CCmd::~CCmd() = default;

bool CCmd::LoadResource(const char* path, void* context, QV_VALUE_CALLBACK callback) {
  COSFile file(path, OS_FILE_MODE_RB);
  if (file.Open() == 0) return false;
  return m_resource->ReadData(&file, context, callback) > 0;
}

int32_t CCmd::CheckFileHeader() const { return m_resource->CheckFileHeader(); }

int32_t CCmd::SendPhaseCommands(int32_t phase_number, COutputSpooler* spooler) {
  std::vector<uint8_t>().swap(m_send_buffer);
  const CQvPhase* phase = m_resource->GetPhase(phase_number);
  if (phase == nullptr) return 0;
  const int64_t most = phase->GetCommandSizeMax();
  if (most < 0 || most > kCommandSizeLimit) return TVHD_ERR_MEMORY;
  try {
    m_send_buffer.resize(static_cast<size_t>(most));
  } catch (const std::bad_alloc&) {
    return TVHD_ERR_MEMORY;
  }
  CQvCommandBuffer buffer(m_send_buffer.data(), static_cast<uint32_t>(most));
  int32_t result = 0;
  for (int32_t i = 0; i < phase->GetCommandCount(); ++i) {
    const int32_t n = phase->MakeupCommand(i, buffer);
    if (n != 0 && (spooler == nullptr || spooler->SendTVRData(buffer.GetBuffer(), n) == 0)) {
      result = TVHD_ERR_DUMP;
      break;
    }
    buffer.ResetWritePosition();
  }
  std::vector<uint8_t>().swap(m_send_buffer);
  return result;
}
