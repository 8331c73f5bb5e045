#include "settings/ui_text/ui_text_table.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using dtf::UiTextKey;

UiTextKey key_at(std::int32_t index) { return static_cast<UiTextKey>(index); }

TEST(UiTextTable, EveryKeyHasADistinctNameAndEnglishText) {
  std::set<std::string> names;
  for (std::int32_t i = 0; i < dtf::kUiTextKeyCount; ++i) {
    const char* name = dtf::ui_text_key_name(key_at(i));
    ASSERT_NE(name, nullptr) << "key " << i;
    EXPECT_NE(std::string(name), "") << "key " << i;
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    EXPECT_FALSE(dtf::ui_text_en_builtin(key_at(i)).empty()) << name;
  }
  EXPECT_EQ(names.size(), 740u);
  for (std::int32_t outside : {-1, dtf::kUiTextKeyCount, dtf::kUiTextKeyCount + 100}) {
    EXPECT_EQ(dtf::ui_text_key_name(key_at(outside)), nullptr);
    EXPECT_EQ(dtf::ui_text_en_builtin(key_at(outside)), "");
    EXPECT_EQ(dtf::ui_text_ru_builtin(key_at(outside)), "");
  }
}

TEST(UiTextTable, FixedTextsThatCallersFillOrQuote) {
  struct Case { UiTextKey key; const char* english; };
  const Case cases[] = {
      {UiTextKey::CommonOk, "OK"},
      {UiTextKey::CommonCancel, "Cancel"},
      {UiTextKey::QueueCancel, "Cancel"},
      {UiTextKey::CommonClose, "Close"},
      {UiTextKey::CalibrationClose, "Close"},
      {UiTextKey::UpdateButtonClose, "Close"},
      {UiTextKey::AboutDialogClose, "Close"},
      {UiTextKey::MenuFileExit, "E&xit"},
      {UiTextKey::LanguageSystem, "System default"},
      {UiTextKey::LanguageChinese, "Chinese"},
      {UiTextKey::ToolbarSaveCountToFolder, "Save {count} to Folder"},
      {UiTextKey::PreviewReadingFiles, "Reading files {done} of {total}"},
      {UiTextKey::CalibrationStepBackupCandidate, "%1 | build %2 | S %3 | material %4 | mode %5 | %6"},
      {UiTextKey::CalibrationRestoreConfirm,
       "Restore this printer configuration? The current configuration will be backed up first. Nothing will be "
       "printed.\n\n%1"},
      {UiTextKey::DropLimitIdentical, "{first} / {second}: identical wave pulses; separate sizes are not provided."},
      {UiTextKey::SupportChatActionNavigate, "Open %1"},
  };
  for (const Case& c : cases) EXPECT_EQ(dtf::ui_text_en_builtin(c.key), c.english) << dtf::ui_text_key_name(c.key);
}

TEST(UiTextTable, RussianBuiltInCoversExactlyItsSubset) {
  std::int32_t with_russian = 0;
  for (std::int32_t i = 0; i < dtf::kUiTextKeyCount; ++i) with_russian += dtf::ui_text_ru_builtin(key_at(i)).empty() ? 0 : 1;
  EXPECT_EQ(with_russian, 132);

  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::CommonOk), "OK");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::CommonCancel), "Отмена");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::AboutDialogClose), "Закрыть");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::CommonNotChecked), "<не проверено>");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::MenuFile), "&Файл");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::MenuFileExit), "В&ыход");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::LanguageCatalogLoadFailed),
            "Не удалось загрузить файл выбранного языка. Язык и единицы измерения не изменены. Выберите другой язык "
            "или переустановите ZUVRA и повторите попытку.");
  EXPECT_FALSE(dtf::ui_text_ru_builtin(UiTextKey::ConsumablesPowderRecorded).empty());
  // Outside the built-in subset: the Russian file supplies these.
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::QueueCancel), "");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::LanguageRussian), "");
  EXPECT_EQ(dtf::ui_text_ru_builtin(UiTextKey::SupportChatTitle), "");
}

TEST(UiTextTable, NameLookupKnowsExactlyTheKeysAndIsBuiltOnce) {
  std::vector<const void*> seen(8);
  std::vector<std::thread> threads;
  for (auto& address : seen) threads.emplace_back([&address] { address = &dtf::ui_text_key_lookup(); });
  for (auto& t : threads) t.join();
  for (const void* address : seen) EXPECT_EQ(address, seen.front());

  const auto& lookup = dtf::ui_text_key_lookup();
  EXPECT_EQ(lookup.size(), static_cast<std::size_t>(dtf::kUiTextKeyCount));
  for (std::int32_t i = 0; i < dtf::kUiTextKeyCount; ++i) {
    const auto it = lookup.find(dtf::ui_text_key_name(key_at(i)));
    ASSERT_NE(it, lookup.end());
    EXPECT_EQ(it->second, key_at(i));
  }
  EXPECT_EQ(lookup.count("InlineUiText"), 0u);
  EXPECT_EQ(lookup.count("commonok"), 0u);
  EXPECT_EQ(lookup.count(""), 0u);
}

}  // namespace
