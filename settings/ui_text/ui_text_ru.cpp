// Built-in Russian texts. Only a subset of keys has one; every other key
// takes its Russian text from the Russian language file, or falls back to
// English.

#include "settings/ui_text/ui_text_table.h"

#include <array>

namespace dtf {
namespace {

struct RussianEntry {
  UiTextKey key;
  const char* russian;
};

constexpr RussianEntry kRussianTexts[] = {
    {UiTextKey::CommonOk, "OK"},
    {UiTextKey::CommonCancel, "Отмена"},
    {UiTextKey::CommonClose, "Закрыть"},
    {UiTextKey::CommonUnknown, "<неизвестно>"},
    {UiTextKey::CommonNone, "<нет>"},
    {UiTextKey::CommonNotChecked, "<не проверено>"},
    {UiTextKey::MenuFile, "&Файл"},
    {UiTextKey::MenuFileAddImageFiles, "&Добавить изображения..."},
    {UiTextKey::MenuFileAddFolder, "Добавить &папку..."},
    {UiTextKey::MenuFileAddArchive, "Добавить &архив..."},
    {UiTextKey::MenuFileSendToRip, "&Отправить в RIP"},
    {UiTextKey::MenuFileExit, "В&ыход"},
    {UiTextKey::MenuPrinter, "&Принтер"},
    {UiTextKey::MenuUtilities, "&Утилиты"},
    {UiTextKey::EngineeringUtilitiesTitle, "Инженерные утилиты"},
    {UiTextKey::EngineeringUtilitiesHeading, "Внимание: риск повреждения оборудования"},
    {UiTextKey::EngineeringUtilitiesWarning,
        "Эти утилиты предназначены для специалистов и могут изменять чувствительные параметры принтера. "
        "Неверные действия могут привести к нестабильной работе, вывести устройство из строя или "
        "физически повредить принтер, включая печатающую головку.\n\nПродолжайте, только если полностью "
        "понимаете каждое изменение и его возможные последствия. Работайте внимательно и "
        "осторожно.\n\nПродолжая, вы подтверждаете, что понимаете и принимаете эти риски и берёте на "
        "себя ответственность за последствия внесённых изменений."},
    {UiTextKey::EngineeringUtilitiesAcknowledgement, "Я понимаю и принимаю риски"},
    {UiTextKey::EngineeringUtilitiesContinue, "Продолжить"},
    {UiTextKey::EngineeringUtilitiesAcknowledgementRequired, "Чтобы продолжить, подтвердите, что понимаете и принимаете риски."},
    {UiTextKey::EngineeringUtilitiesSaveFailed,
        "Не удалось сохранить подтверждение. Проверьте права на запись в папку пользовательских настроек "
        "и повторите попытку. Утилиты остаются заблокированными."},
    {UiTextKey::MenuColor, "&Цвет"},
    {UiTextKey::MenuColorDraftLinearization, "&Черновая линеаризация..."},
    {UiTextKey::MenuColorLinearization, "&Линеаризация..."},
    {UiTextKey::MenuColorLinearizationWizard, "&Мастер линеаризации..."},
    {UiTextKey::MenuColorExportLinearization, "Экспорт линеаризации..."},
    {UiTextKey::MenuColorImportLinearization, "Импорт линеаризации..."},
    {UiTextKey::MenuColorExportColorConfig, "Экспорт цветовой конфигурации..."},
    {UiTextKey::MenuColorImportColorConfig, "Импорт цветовой конфигурации..."},
    {UiTextKey::FirstLaunchColorConfigCaption, "Настройка принтера"},
    {UiTextKey::FirstLaunchColorConfigPrompt,
        "Настройте принтер Tavik или установите конфигурацию чернил Hoson q3900. Это можно сделать и "
        "позже в настройках принтера."},
    {UiTextKey::FirstLaunchColorConfigSkip, "Пропустить"},
    {UiTextKey::MenuWorkflow, "&Процесс"},
    {UiTextKey::MenuSettings, "&Настройки"},
    {UiTextKey::MenuSettingsNesting, "Настройки &неста..."},
    {UiTextKey::MenuSettingsJobSettings, "Настройки &задания..."},
    {UiTextKey::MenuSettingsPrinterSettings, "Настройки &принтера..."},
    {UiTextKey::MenuSettingsPerformance, "&Производительность RIP..."},
    {UiTextKey::MenuSettingsWorkingFolder, "Рабочая &папка…"},
    {UiTextKey::WorkingFolderTitle, "Рабочая папка"},
    {UiTextKey::WorkingFolderCurrent, "Текущая папка:"},
    {UiTextKey::WorkingFolderDefault, "Расположение по умолчанию"},
    {UiTextKey::WorkingFolderHelp, "ZUVRA хранит рабочие файлы и результаты RIP во вложенных папках этой папки."},
    {UiTextKey::WorkingFolderChoose, "Выбрать папку…"},
    {UiTextKey::WorkingFolderRestoreDefault, "По умолчанию"},
    {UiTextKey::WorkingFolderSaved, "Рабочая папка сохранена. Она будет использоваться при следующем запуске ZUVRA."},
    {UiTextKey::WorkingFolderWriteFailed, "В эту папку нельзя записывать. Выберите другую папку."},
    {UiTextKey::WorkingFolderOutputStatus, "Рабочая папка меняется в меню «Настройки → Рабочая папка»."},
    {UiTextKey::MenuSettingsOutput, "Настройки &вывода..."},
    {UiTextKey::MenuSettingsFilenameCopies, "&Копии из имени файла..."},
    {UiTextKey::MenuSettingsSheetAnnotations, "Подписи &листа..."},
    {UiTextKey::MenuSettingsImageProcessing, "&Обработка изображений..."},
    {UiTextKey::MenuSettingsHotFolder, "&Hot Folder..."},
    {UiTextKey::MenuSettingsUpdate, "О&бновление..."},
    {UiTextKey::MenuSettingsWhatsNew, "&Что нового..."},
    {UiTextKey::MenuSettingsLanguage, "&Язык / единицы..."},
    {UiTextKey::MenuHelp, "&Справка"},
    {UiTextKey::MenuHelpSendDiagnostics, "Отправить &диагностический отчёт..."},
    {UiTextKey::MenuSettingsAbout, "&О программе..."},
    {UiTextKey::MenuWindow, "&Окно"},
    {UiTextKey::MenuWindowMinimize, "&Свернуть"},
    {UiTextKey::MenuWindowZoom, "&Масштаб"},
    {UiTextKey::MenuWindowBringAllToFront, "Все окна на передний план"},
    {UiTextKey::DiagnosticsReportCaption, "Отправка диагностического отчёта"},
    {UiTextKey::DiagnosticsReportConsent,
        "Отправить диагностический отчёт в поддержку ZUVRA?\n\nОтчёт содержит версию ZUVRA, последние "
        "действия в программе, состояние работы и фрагмент журнала с удалёнными личными данными. Макеты "
        "и содержимое файлов не передаются."},
    {UiTextKey::DiagnosticsReportSent, "Диагностический отчёт поставлен в очередь на отправку. Номер отчёта:"},
    {UiTextKey::DiagnosticsReportFailed, "ZUVRA не удалось поставить диагностический отчёт в очередь:"},
    {UiTextKey::DirectPrintMediaEmpty, "Закончилась плёнка."},
    {UiTextKey::DirectPrintMediaFeedContinues, "Другое действие принтера недоступно. Задание подачи продолжается."},
    {UiTextKey::DirectPrintMediaRollTooltip, "Остаток плёнки по измеренному принтером перемещению по Y. Нажмите после замены рулона."},
    {UiTextKey::DirectPrintMediaRollResetTitle, "Замена рулона плёнки"},
    {UiTextKey::DirectPrintMediaRollResetMessage,
        "Введите длину нового рулона. Дальнейшая подача вперёд и назад будет измеряться от текущего "
        "положения принтера."},
    {UiTextKey::ConsumablesCyan, "Списать 1 литр голубых чернил (C)"},
    {UiTextKey::ConsumablesMagenta, "Списать 1 литр пурпурных чернил (M)"},
    {UiTextKey::ConsumablesYellow, "Списать 1 литр жёлтых чернил (Y)"},
    {UiTextKey::ConsumablesBlack, "Списать 1 литр чёрных чернил (K)"},
    {UiTextKey::ConsumablesWhite, "Списать 1 литр белых чернил (W)"},
    {UiTextKey::ConsumablesPowder, "Списать 1 кг порошка"},
    {UiTextKey::ConsumablesTitle, "Расходные материалы"},
    {UiTextKey::ConsumablesSaveError, "Списание не сохранено. Проверьте доступ к базе данных и повторите попытку."},
    {UiTextKey::DirectPrintForceDisconnect, "Принудительно отключить"},
    {UiTextKey::DirectPrintForceDisconnectTitle, "Принудительное отключение Direct Print"},
    {UiTextKey::DirectPrintForceDisconnectMessage,
        "Локальная операция Direct Print будет остановлена, а удерживаемое подключение закрыто без "
        "подтверждения, что принтер перешёл в состояние Ready. Принтер может остаться на паузе или "
        "потребовать сброса. Очередь автоматически не продолжится. Отключить принудительно?"},
    {UiTextKey::DirectPrintProtectiveAlarmTitle, "Защита принтера от столкновения"},
    {UiTextKey::DirectPrintProtectiveAlarmMessage,
        "Сработала защита от столкновения (ошибка принтера 012008). Устраните препятствие и убедитесь, "
        "что путь каретки, высота платформы и состояние сервопривода безопасны. Кнопка «Разблокировать» "
        "отправляет команду Release точно как PrintExp и ждёт нового статуса о снятии блокировки. Печать "
        "автоматически не возобновится."},
    {UiTextKey::DirectPrintUnlock, "Разблокировать"},
    {UiTextKey::DirectPrintCloseBlockedTitle, "Выполняется операция на принтере"},
    {UiTextKey::DirectPrintCloseBlockedMessage,
        "ZUVRA нельзя закрыть, пока состояние принтера не подтверждено. Если доступна кнопка «Отмена», "
        "нажмите её и дождитесь подтверждения. Если подтверждение получить не удаётся, используйте "
        "принудительное отключение. Оно только закрывает подключение; проверьте принтер и при "
        "необходимости остановите его с его панели управления."},
    {UiTextKey::UpdateDialogCaption, "Состояние обновлений"},
    {UiTextKey::UpdateLabelServer, "Сервер обновлений:"},
    {UiTextKey::UpdateLabelCurrentVersion, "Текущая версия:"},
    {UiTextKey::UpdateLabelCurrentBuild, "Текущая сборка:"},
    {UiTextKey::UpdateLabelLatestVersion, "Последняя версия:"},
    {UiTextKey::UpdateLabelLatestBuild, "Последняя сборка:"},
    {UiTextKey::UpdateLabelPolicy, "Политика обновления:"},
    {UiTextKey::UpdateLabelDetails, "Сведения о последней проверке:"},
    {UiTextKey::UpdateLabelReleaseNotes, "Что нового в новой версии:"},
    {UiTextKey::UpdateButtonCheckNow, "Проверить сейчас"},
    {UiTextKey::UpdateButtonUpdateNow, "Обновить сейчас"},
    {UiTextKey::UpdateButtonClose, "Закрыть"},
    {UiTextKey::UpdateButtonOpenWebsite, "Скачать с сайта"},
    {UiTextKey::UpdateStatusManualDownloadRequired, "Эта версия не может обновиться автоматически. Скачайте новую версию ZUVRA с сайта."},
    {UiTextKey::UpdateErrorOpenWebsite,
        "Не удалось открыть https://zuvra.com/download. Откройте этот адрес в браузере, чтобы скачать "
        "ZUVRA."},
    {UiTextKey::UpdateDialogMessageCaption, "Обновления"},
    {UiTextKey::UpdateStatusMandatoryGraceAvailable, "Доступно обязательное обновление; срок ещё не истёк."},
    {UiTextKey::UpdatePolicyMandatoryGrace, "Обязательное обновление (идёт отсрочка)"},
    {UiTextKey::UpdateDetailsGraceRemaining, "Осталось активного времени"},
    {UiTextKey::UpdateDeferredPrintTitle, "Обновиться после печати?"},
    {UiTextKey::UpdateDeferredPrintMessage,
        "Сейчас печатается файл. ZUVRA может завершить текущую печать, не запускать следующее задание из "
        "очереди и автоматически начать обновление, когда также завершится активный RIP."},
    {UiTextKey::UpdateDeferredRipTitle, "Идёт RIP"},
    {UiTextKey::UpdateDeferredRipMessage,
        "Можно сейчас остановить активные и ожидающие задания RIP либо дать им завершиться. Обновление "
        "запустится автоматически после завершения очистки RIP."},
    {UiTextKey::UpdateDeferredAfterWorkButton, "Обновиться после текущей работы"},
    {UiTextKey::UpdateDeferredStopRipButton, "Остановить RIP и обновить"},
    {UiTextKey::UpdateDeferredAfterRipButton, "Обновиться после RIP"},
    {UiTextKey::UpdateDeferredScheduled, "Обновление запланировано. Оно запустится автоматически после завершения текущей работы."},
    {UiTextKey::UpdateDeferredRipCancellationScheduled, "Отмена RIP запрошена. Обновление запустится после завершения очистки RIP."},
    {UiTextKey::AboutDialogCaption, "О программе ZUVRA"},
    {UiTextKey::AboutDialogTitle, "ZUVRA"},
    {UiTextKey::AboutDialogLabelVersion, "Версия:"},
    {UiTextKey::AboutDialogLabelBuildId, "ID сборки:"},
    {UiTextKey::AboutDialogLabelChannel, "Канал:"},
    {UiTextKey::AboutDialogLabelLanguage, "Язык:"},
    {UiTextKey::AboutDialogClose, "Закрыть"},
    {UiTextKey::AboutDialogVendorLine, "ZUVRA — для серьёзной работы с DTF-печатью."},
    {UiTextKey::AboutDialogNoticesAccessibleName, "Примечания"},
    {UiTextKey::LanguageCatalogLoadFailed,
        "Не удалось загрузить файл выбранного языка. Язык и единицы измерения не изменены. Выберите "
        "другой язык или переустановите ZUVRA и повторите попытку."},
    {UiTextKey::ConsumablesCyanRecorded, "Добавлен 1 литр голубых чернил (C)."},
    {UiTextKey::ConsumablesMagentaRecorded, "Добавлен 1 литр пурпурных чернил (M)."},
    {UiTextKey::ConsumablesYellowRecorded, "Добавлен 1 литр жёлтых чернил (Y)."},
    {UiTextKey::ConsumablesBlackRecorded, "Добавлен 1 литр чёрных чернил (K)."},
    {UiTextKey::ConsumablesWhiteRecorded, "Добавлен 1 литр белых чернил (W)."},
    {UiTextKey::ConsumablesPowderRecorded, "Добавлен 1 кг порошка."},
};

// Indexed by key value; null where a key has no built-in Russian text.
constexpr auto kRussianByKey = [] {
  std::array<const char*, kUiTextKeyCount> by_key{};
  for (const RussianEntry& entry : kRussianTexts) by_key[static_cast<std::size_t>(entry.key)] = entry.russian;
  return by_key;
}();

}  // namespace

std::string ui_text_ru_builtin(UiTextKey key) {
  const auto index = static_cast<std::int64_t>(key);
  if (index < 0 || index >= kUiTextKeyCount || kRussianByKey[index] == nullptr) return std::string();
  return std::string(kRussianByKey[index]);
}

}  // namespace dtf
