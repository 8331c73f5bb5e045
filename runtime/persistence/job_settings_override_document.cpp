#include "runtime/persistence/job_settings_override_document.h"

#include "runtime/persistence/job_settings_codec_internal.h"

namespace dtf::job_session_detail {

template <>
nlohmann::json encode_document<JobSettingsOverride>(const JobSettingsOverride& value) {
  json document = json::object();
  document["schema_version"] = 1;
  Encoder encoder(document);
  common_fields(encoder, value);
  if (value.tavik || value.tavik_profile || (value.device && is_tavik_device(*value.device))) {
    document["schema_version"] = 2;
  }
  encoder.field("tavik", value.tavik);
  encoder.field("tavik_profile", value.tavik_profile);
  encoder.field("icc_mode", value.icc_mode);
  encoder.field("icc_custom", value.icc_custom);
  JobSettingsOverride check;
  decode_document(document, check);
  return document;
}

template <>
void decode_document<JobSettingsOverride>(const nlohmann::json& document, JobSettingsOverride& value) {
  Decoder decoder(document, "");
  JobSettingsOverride read;
  decode_schema_version(decoder);
  common_fields(decoder, read);
  decoder.field("tavik", read.tavik);
  decoder.field("tavik_profile", read.tavik_profile);
  decoder.field("icc_mode", read.icc_mode);
  decoder.field("icc_custom", read.icc_custom);
  decoder.finish();
  validate_common(read);
  if (read.icc_mode == IccOverrideMode::custom && !read.icc_custom) {
    invalid("icc_custom", "is required for a custom ICC override.");
  }
  value = std::move(read);
}

}  // namespace dtf::job_session_detail
