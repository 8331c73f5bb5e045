#include "settings/ui_text/language_catalog.h"

#include <array>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/foundation/logger.h"
#include "core/foundation/strict_text.h"
#include "platform/files/bounded_read.h"
#include "platform/paths/platform_paths.h"
#include "settings/ui_text/ui_text_table.h"

namespace dtf {
namespace {

namespace fs = std::filesystem;

// Russian, French, Spanish, Chinese, and one slot shared by English, System
// and every value that is not a language.
constexpr std::size_t kSlotCount = 5;
constexpr std::size_t kEnglishSlot = 4;

std::size_t slot_of(UiLanguage language) {
  switch (language) {
    case UiLanguage::Russian: return 0;
    case UiLanguage::French: return 1;
    case UiLanguage::Spanish: return 2;
    case UiLanguage::Chinese: return 3;
    default: return kEnglishSlot;
  }
}

constexpr const char* kSlotFileNames[kSlotCount] = {"ru.json", "fr.json", "es.json", "zh.json", "en.json"};

// The one mutex guards every slot and is held for a whole load, so files are
// read at most once even when several threads ask at the same time. A
// published cache is never modified; readers use it without the lock.
struct CatalogSlots {
  std::mutex mutex;
  std::array<std::shared_ptr<const LanguageCatalogCache>, kSlotCount> slots;
};

CatalogSlots& catalog_slots() {
  static CatalogSlots slots;
  return slots;
}

// DTF_UI_LANG_DIR, else the folder beside the executable. Empty when
// neither can be determined.
std::string language_resource_directory() {
  std::string overridden = platform_getenv_utf8("DTF_UI_LANG_DIR");
  if (!overridden.empty()) return overridden;
  const PlatformPathResult exe = platform_current_executable_dir();
  if (!exe.ok || exe.path.empty()) return {};
  return language_resource_directory_beside(exe.path);
}

// Fills `cache` from the file, or leaves a message there. A non-standard
// exception passes through.
void build_cache(std::size_t slot, LanguageCatalogCache& cache) {
  const std::string directory = language_resource_directory();
  if (directory.empty()) {
    cache.message = "Cannot resolve the language resource directory.";
    return;
  }
  cache.resource_path = (fs::path(directory) / kSlotFileNames[slot]).string();

  std::string bytes;
  const BoundedReadResult read = read_text_file_bounded_utf8_checked(cache.resource_path, kLanguageResourceMaxBytes, bytes);
  switch (read.status) {
    case BoundedReadStatus::ok:
      break;
    case BoundedReadStatus::too_large:
      cache.message = "Language resource is empty or exceeds 1 MiB.";
      return;
    case BoundedReadStatus::failed:
      // The bounded reader tells a read error from everything that stops the
      // file being opened only by its sentence.
      cache.message = read.message.rfind("Cannot read file contents", 0) == 0 ? "Cannot read the language resource."
                                                                                : "Cannot open the language resource.";
      return;
    default:
      cache.message = "Cannot open the language resource.";
      return;
  }
  if (bytes.empty()) {
    cache.message = "Language resource is empty or exceeds 1 MiB.";
    return;
  }
  if (!is_valid_utf8(bytes) || has_common_mojibake_markers(bytes)) {
    cache.message = "Language resource contains invalid or corrupted UTF-8 text.";
    return;
  }

  const nlohmann::json root = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (root.is_discarded() || !root.is_object()) {
    cache.message = "Language resource must be a JSON object.";
    return;
  }

  std::unordered_map<std::string, std::string> inline_texts;
  if (const auto it = root.find("InlineUiText"); it != root.end()) {
    if (!it->is_object()) {
      cache.message = "InlineUiText must be a JSON object.";
      return;
    }
    for (const auto& [english, translation] : it->items()) {
      if (english.empty() || !translation.is_string() || translation.get_ref<const std::string&>().empty()) {
        cache.message = "InlineUiText contains an empty or non-text translation.";
        return;
      }
      inline_texts.emplace(english, translation.get<std::string>());
    }
  }

  // Members come in the JSON library's object order, ascending by name, so
  // the first bad translation named in the message does not depend on the
  // file's layout.
  const auto& key_names = ui_text_key_lookup();
  std::unordered_map<std::string, std::string> key_texts;
  for (const auto& [name, value] : root.items()) {
    if (key_names.find(name) == key_names.end()) continue;
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
      cache.message = "Language resource contains an empty or non-text translation: " + name;
      return;
    }
    key_texts.emplace(name, value.get<std::string>());
  }

  if (key_texts.empty() && inline_texts.empty()) {
    cache.message = "Language resource contains no recognized translations.";
    return;
  }
  cache.key_texts = std::move(key_texts);
  cache.inline_texts = std::move(inline_texts);
  cache.loaded = true;
}

std::shared_ptr<const LanguageCatalogCache> load_slot(std::size_t slot, bool retry_if_failed) {
  std::shared_ptr<const LanguageCatalogCache> built;
  {
    CatalogSlots& catalogs = catalog_slots();
    std::lock_guard lock(catalogs.mutex);
    const auto& current = catalogs.slots[slot];
    if (current && (!retry_if_failed || current->loaded)) return current;

    auto cache = std::make_shared<LanguageCatalogCache>();
    try {
      build_cache(slot, *cache);
    } catch (const std::exception& e) {
      cache->message = std::string("Language resource could not be loaded: ") + e.what();
    }
    if (!cache->loaded) {
      // Taken whole or not at all.
      cache->key_texts.clear();
      cache->inline_texts.clear();
    }
    built = std::move(cache);
    catalogs.slots[slot] = built;
  }
  if (!built->loaded) {
    Logger::instance().log(LogLevel::WARN,
                           "Language file could not be loaded; some labels may remain in English. Reinstall ZUVRA to "
                           "restore the language files. Resource=",
                           built->resource_path, "; reason=", built->message);
  }
  return built;
}

std::string find_text(const std::unordered_map<std::string, std::string>& texts, const std::string& name) {
  const auto it = texts.find(name);
  return it != texts.end() ? it->second : std::string();
}

// Support-chat entry names and the keys whose translations they take.
struct SupportChatEntry {
  const char* name;
  UiTextKey key;
};

constexpr SupportChatEntry kSupportChatEntries[] = {
    {"title", UiTextKey::SupportChatTitle},
    {"launcher", UiTextKey::SupportChatLauncher},
    {"open", UiTextKey::SupportChatOpen},
    {"closed", UiTextKey::SupportChatClosed},
    {"unavailable", UiTextKey::SupportChatUnavailable},
    {"send", UiTextKey::SupportChatSend},
    {"attach", UiTextKey::SupportChatAttach},
    {"allow", UiTextKey::SupportChatAllow},
    {"decline", UiTextKey::SupportChatDecline},
    {"read_error", UiTextKey::SupportChatReadError},
    {"question", UiTextKey::SupportChatQuestion},
    {"language", UiTextKey::SupportChatLanguage},
    {"setting_warning", UiTextKey::SupportChatSettingWarning},
    {"action_diagnostics", UiTextKey::SupportChatActionDiagnostics},
    {"action_navigate", UiTextKey::SupportChatActionNavigate},
    {"action_setting", UiTextKey::SupportChatActionSetting},
    {"action_upload", UiTextKey::SupportChatActionUpload},
    {"retry", UiTextKey::SupportChatRetry},
    {"scope_versions", UiTextKey::SupportChatScopeVersions},
    {"scope_configuration", UiTextKey::SupportChatScopeConfiguration},
    {"scope_diagnostics", UiTextKey::SupportChatScopeDiagnostics},
    {"menu_settings", UiTextKey::SupportChatMenuSettings},
    {"menu_job", UiTextKey::SupportChatMenuJob},
    {"menu_direct_print", UiTextKey::SupportChatMenuDirectPrint},
    {"menu_color", UiTextKey::SupportChatMenuColor},
    {"storage_error", UiTextKey::SupportChatStorageError},
    {"recovery_required", UiTextKey::SupportChatRecoveryRequired},
    {"pending_unknown", UiTextKey::SupportChatPendingUnknown},
    {"request_rejected", UiTextKey::SupportChatRequestRejected},
    {"identity_unavailable", UiTextKey::SupportChatIdentityUnavailable},
    {"action_succeeded", UiTextKey::SupportChatActionSucceeded},
    {"action_failed", UiTextKey::SupportChatActionFailed},
    {"action_recovery_required", UiTextKey::SupportChatActionRecoveryRequired},
    {"diagnostics_ready", UiTextKey::SupportChatDiagnosticsReady},
    {"menu_opened", UiTextKey::SupportChatMenuOpened},
    {"setting_applied", UiTextKey::SupportChatSettingApplied},
    {"setting_rolled_back", UiTextKey::SupportChatSettingRolledBack},
    {"technical_code", UiTextKey::SupportChatTechnicalCode},
    {"attachment_received", UiTextKey::SupportChatAttachmentReceived},
    {"action_result", UiTextKey::SupportChatActionResult},
};

// The chat shows one text per bubble or button; a longer or blank entry
// means a damaged catalogue.
constexpr std::size_t kSupportChatTextMaxBytes = 1200;

bool usable_chat_text(const std::string& text) {
  return !text.empty() && text.size() <= kSupportChatTextMaxBytes &&
         text.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

std::string language_resource_directory_beside(const std::string& executable_dir) {
  const fs::path exe_dir(executable_dir);
  const fs::path contents = exe_dir.parent_path();
  if (exe_dir.filename() == "MacOS" && contents.filename() == "Contents" &&
      contents.parent_path().extension() == ".app") {
    return (contents / "Resources" / "lang").string();
  }
  return (exe_dir / "lang").string();
}

std::shared_ptr<const LanguageCatalogCache> load_catalog_once(UiLanguage language, bool retry_if_failed) {
  return load_slot(slot_of(language), retry_if_failed);
}

std::string lookup_catalog_text(UiLanguage language, UiTextKey key) {
  const char* name = ui_text_key_name(key);
  if (name == nullptr) return {};
  return find_text(load_catalog_once(language, false)->key_texts, name);
}

std::string lookup_inline_catalog_text(UiLanguage language, const std::string& english) {
  return find_text(load_catalog_once(language, false)->inline_texts, english);
}

UiLanguageCatalogStatus ui_language_catalog_status(UiLanguage language, bool retry_if_failed) {
  UiLanguageCatalogStatus status;
  status.language = resolve_effective_ui_language(language);
  const auto cache = load_catalog_once(status.language, retry_if_failed);
  status.loaded = cache->loaded;
  status.resource_path = cache->resource_path;
  status.message = cache->message;
  return status;
}

std::optional<std::map<std::string, std::string>> ui_support_chat_catalog(const std::string& language_code,
                                                                          bool retry_if_failed) {
  UiLanguage language;
  if (language_code == "en") language = UiLanguage::English;
  else if (language_code == "ru") language = UiLanguage::Russian;
  else if (language_code == "fr") language = UiLanguage::French;
  else if (language_code == "es") language = UiLanguage::Spanish;
  else if (language_code == "zh") language = UiLanguage::Chinese;
  else return std::nullopt;

  const auto cache = load_catalog_once(language, retry_if_failed);
  if (!cache->loaded) return std::nullopt;
  std::map<std::string, std::string> catalog;
  for (const SupportChatEntry& entry : kSupportChatEntries) {
    std::string text = find_text(cache->key_texts, ui_text_key_name(entry.key));
    if (!usable_chat_text(text)) return std::nullopt;
    catalog.emplace(entry.name, std::move(text));
  }
  return catalog;
}

void reset_ui_language_catalogs_for_testing() {
  CatalogSlots& catalogs = catalog_slots();
  std::lock_guard lock(catalogs.mutex);
  for (auto& slot : catalogs.slots) slot.reset();
}

}  // namespace dtf
