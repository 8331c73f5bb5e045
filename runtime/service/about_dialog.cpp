#include "runtime/service/about_dialog.h"

#include "services/updates/update_guard.h"

namespace dtf::gui::runtime {

AboutDialogRequest make_about_dialog_request() {
  const AppVersionInfo version = current_app_version_info();
  AboutDialogRequest request;
  request.window_title = "About ZUVRA";
  request.product_name = "ZUVRA";
  request.version_line = "Version: " + version.version;
  request.build_line = "Build ID: " + version.build_id;
  // The dialog is always in English, whatever the interface language.
  request.channel_line = "Channel: " + version.channel + " | Language: English";
  request.tagline = "ZUVRA for serious DTF print work.";
  request.notices_title = "About notices";
  request.notices_text =
      "AI upscaling notice: optional Real-ESRGAN/anime upscaling runs locally when enabled. Users are responsible "
      "for rights to source artwork and output use; cached upscaled intermediates may be stored locally and reused "
      "for RIP.\n"
      "Vector nesting notice: vector/contour nesting is geometric placement assistance; operators should verify "
      "previewed print and contour alignment before production.\n"
      "Diagnostics notice: crash/hang/update diagnostics may queue app/build/platform data, executable/install/log "
      "paths, diagnostic reason, technical details, dump size, and report text with raw recent log tails omitted "
      "from automatic upload. Source artwork and crash dump files are not uploaded by diagnostics reports.\n"
      "Third-party notice: ZUVRA ships and uses the Qt 6 libraries, Little CMS 2, a PDF renderer built on MuPDF, "
      "an external AI upscaler and the platform runtime libraries; their licence texts are in the \"licenses\" "
      "folder of the installation.";
  request.close_button_text = "Close";
  return request;
}

void show_about_dialog() { ShowAboutQtDialog(make_about_dialog_request()); }

}  // namespace dtf::gui::runtime
