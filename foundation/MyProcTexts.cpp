/*
 * Turns sizes, durations, time stamps and program states into display text, and converts between
 * day-based times and Unix seconds. Words come from the text table through Text, and date formats
 * from the desktop object, or from defaults while there is none. Most functions catch their own
 * failures and give an empty or partial text, so a display can call them without guarding. The
 * status texts share WithEllipsis, which leaves an empty text empty.
 */
#include "foundation/MyProcTexts.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Desktop.h"
#include "foundation/Globals.h"
#include "foundation/Log.h"
#include "foundation/Seam.h"
#include "foundation/TextTable.h"

namespace vexil::TMyProc {

namespace {

// A TDateTime counts days, with the time of day as the fraction; this is the day number at which
// Unix time starts.
constexpr TDateTime kUnixDayZero = 25569;  // 1970-01-01
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMsPerMinute = 60 * 1000;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;
// About the year 4914: later time stamps are taken for garbage.
constexpr TDateTime kLatestDateTime = 1101000;

Seam<TActiveRootNameReader>& ActiveRootNameReader() {
  static Seam<TActiveRootNameReader> seam("ActiveRootNameReader");
  return seam;
}

std::string Text(std::string_view group, std::string_view key) {
  return TranslatedText(group, key);
}

std::string WithEllipsis(std::string text) {
  if (!text.empty()) text += "...";
  return text;
}

// The application's format settings, or the fixed ones when the application
// state is not there (early start-up, tools).
TFormatSettings AppFormatSettings() {
  const TDesktop* desktop = gDesktop.Get();
  return desktop ? desktop->FormatSettings : TFormatSettings{};
}

std::string ShortDate(TDateTime value) {
  const TFormatSettings settings = AppFormatSettings();
  return FormatDateTime(settings.ShortDateFormat, value, settings.DateSeparator,
                        settings.TimeSeparator);
}

std::string FormattedDateTime(TDateTime value) {
  const TFormatSettings settings = AppFormatSettings();
  std::string format = settings.ShortDateFormat;
  // A whole day number has no time of day, so only the date is shown; exact midnight looks the
  // same.
  if (value != std::trunc(value)) format += " " + settings.LongTimeFormat;
  return FormatDateTime(format, value, settings.DateSeparator, settings.TimeSeparator);
}

std::string Ago(int64_t count, std::string_view unitKey) {
  return std::to_string(count) + " " + Text("FilePropertiesForm", unitKey) + " " +
         Text("FilePropertiesForm", "TimeAgo");
}

// Names one entry of the text table. The rows below are found by enum value, so a new status needs
// its row at the same position; a row left out at the end would hold null pointers and still
// compile.
struct TTextKey {
  const char* group;
  const char* key;
};

// One row per TProcessingFormStatus value, in its order.
constexpr std::array<TTextKey, static_cast<size_t>(TProcessingFormStatus::pfsInstallApp) + 1>
    kProcessingTexts = {{
        {"", ""},  // pfsNone
        {"ProcessingStatus", "getSpaceLimit"},
        {"ProcessingStatus", "getMaxFileSize"},
        {"ProcessingStatus", "getFreeSpace"},
        {"ProcessingStatus", "getAllFolders"},
        {"ProcessingStatus", "getFolderItems"},
        {"ProcessingStatus", "loadUploadData"},
        {"ProcessingStatus", "loadDownloadData"},
        {"ProcessingStatus", "loadSyncData"},
        {"ProcessingStatus", "fillDataLists"},
        {"ProcessingStatus", "getFileLink"},
        {"ProcessingStatus", "getDownloadParam"},
        {"ProcessingStatus", "createDTask"},
        {"ProcessingStatus", "moveToRecycleBin"},
        {"ProcessingStatus", "createFolder"},
        {"ProcessingStatus", "RenameFile"},
        {"ProcessingStatus", "renameFolder"},
        {"ProcessingStatus", "moveItems"},
        {"ProcessingStatus", "copyItems"},
        {"ProcessingStatus", "checkUpdate"},
        {"ProcessingStatus", "shareFolder"},
        {"ProcessingStatus", "RestoreItems"},
        {"ProcessingStatus", "DeleteItemsFinal"},
        {"ProcessingStatus", "AddItemsToFavorites"},
        {"ProcessingStatus", "DeleteItemsFromFavorites"},
        {"ProcessingStatus", "unshareFolder"},
        {"ProcessingStatus", "emptyRecycleBin"},
        {"ProcessingStatus", "getSearchResults"},
        {"ProcessingStatus", "AddToMyAccount"},
        {"ProcessingStatus", "markSynced"},
        {"ProcessingStatus", "Login"},
        {"ProcessingStatus", "checkAcive"},
        {"ProcessingStatus", "checkBanned"},
        {"ProcessingStatus", "signup"},
        {"ProcessingStatus", "checkRightUpload"},
        {"ProcessingStatus", "checkUpdatePremium"},
        {"ProcessingStatus", "checkPremium"},
        {"ProcessingStatus", "unlinkAccount"},
        {"ProcessingStatus", "downloadUpdate"},
        {"ProcessingStatus", "getFolderLink"},
        {"ProcessingStatus", "getFileDownloadLink"},
        {"Infos", "Loading"},
        {"ProcessingStatus", "moveSFolder"},  // a format taking the sync folder's name
        {"ProcessingStatus", "finishProcess"},
        {"ProcessingStatus", "breakSynchronization"},
        {"ProcessingStatus", "fillFolderTree"},
        {"ProcessingStatus", "updateFolderSyncRules"},
        {"ProcessingStatus", "SearchingMedia"},
        {"ProcessingStatus", "UpdateSearchTreeItems"},
        {"ProcessingStatus", "CreateStructureLinks"},
        {"ProcessingStatus", "getAccountInfo"},
        {"ProcessingStatus", "Connecting"},
        {"ProcessingStatus", "RemindPassword"},
        {"ProcessingStatus", "InstallApp"},
    }};

}  // namespace

std::string Format2(std::string_view format, std::span<const TFormatArg> args) {
  return CatchAndLog("TMyProc.Format2", std::string(), [&] { return Format(format, args); });
}

std::string Trim(std::string_view Text) {
  // Control characters count as blank too. The cast matters where char is signed: bytes of UTF-8
  // letters would be negative and get trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!Text.empty() && blank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && blank(Text.back())) Text.remove_suffix(1);
  return std::string(Text);
}

std::string ReplaceSubStr(std::string_view Dest, std::string_view SubStr, std::string_view Str) {
  return CatchAndLog("TMyProc.ReplaceSubStr", std::string(Dest), [&] {
    std::string result(Dest);
    // Only the first occurrence is replaced. An empty SubStr would be found at position 0 and
    // insert Str there, so it is treated as not found.
    const size_t pos = SubStr.empty() ? std::string::npos : result.find(SubStr);
    if (pos != std::string::npos) result.replace(pos, SubStr.size(), Str);
    return result;
  });
}

std::string BytesToText(int64_t Bytes) {
  return CatchAndLog("TMyProc.BytesToText", std::string(), [&] {
    const int64_t kb = Bytes / 1024;
    // Negative counts also end here and are shown in plain bytes.
    if (kb <= 0) return std::to_string(Bytes) + " " + Text("Common", "Byte");
    long double value = static_cast<long double>(Bytes) / 1024;
    const char* unit = "KiloByte";
    // The unit is chosen by whole kilobytes: 1536 bytes give 1.5 kilobytes, 1048576 bytes make kb
    // 1024 and give 1 megabyte. Gigabyte is the largest unit, so greater sizes just get a larger
    // number.
    if (kb > 1048575) {
      value = value / 1024 / 1024;
      unit = "GigaByte";
    } else if (kb > 1023) {
      value /= 1024;
      unit = "MegaByte";
    }
    return FormatNumber(value, 1) + " " + Text("Common", unit);
  });
}

std::string MilliSecondsToText(int64_t millisecs) {
  return CatchAndLog("TMyProc.MilliSecondsToText", std::string(), [&] {
    // nearbyint rounds a half to the even neighbour.
    const auto seconds = static_cast<int64_t>(std::nearbyint(millisecs / 1000.0L));
    // Hours don't wrap into days: 90000000 ms gives "25:00:00", and 3725400 ms gives "1:02:05".
    // Negative durations are held at zero.
    const int64_t hours = std::max<int64_t>(seconds / 3600, 0);
    const int64_t minutes = std::max<int64_t>(seconds % 3600 / 60, 0);
    const int64_t rest = std::max<int64_t>(seconds % 60, 0);
    return Format("%d:%.2d:%.2d", {hours, minutes, rest});
  });
}

std::string FloatToStr2(long double Value) {
  try {
    // 2.5 gives "2.50", while whole values go to FloatToStr without forced decimals. If formatting
    // throws, the value falls through to FloatToStr as well.
    if (Value != std::trunc(Value)) return Format("%.2f", {Value});
  } catch (...) {
  }
  return FloatToStr(Value);
}

std::string DateTimeAgo(TDateTime ADateTime) {
  return CatchAndLog("TMyProc.DateTimeAgo", std::string(), [&] {
    // Zero means that no time is known, so it gives an empty text without a log entry.
    if (ADateTime == 0) return std::string();
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(ADateTime >= 0 && ADateTime <= kLatestDateTime)) {
      if (TLog* log = gLog.Get()) log->AddDbgText("Bad datetime", "TMyProc.DateTimeAgo");
      return std::string();
    }
    // A value without a time of day can't be counted in hours, so the date is shown.
    if (ADateTime == std::trunc(ADateTime)) return ShortDate(ADateTime);
    // fabs treats a time slightly ahead of the local clock like one just past. Rounding to whole
    // milliseconds absorbs the error of the day fraction, which could otherwise turn an exact hour
    // into 59 minutes.
    const int64_t apart = std::llround(std::fabs(ADateTime - Now()) * kMsPerDay);
    // The limits are tested so that the divisions below round down within their unit: 3 minutes is
    // just now, 59 minutes stays in minutes, and 90 minutes gives 1 hour.
    if (apart >= kMsPerDay) return ShortDate(ADateTime);
    if (apart < 5 * kMsPerMinute) return Text("FilePropertiesForm", "TimeJustNow");
    if (apart >= kMsPerHour) return Ago(apart / kMsPerHour, "TimeHour");
    return Ago(apart / kMsPerMinute, "TimeMin");
  });
}

std::string DateTimeToStr(TDateTime ADateTime) {
  return CatchAndLog("TMyProc.DateTimeToStr", std::string(), [&] {
    // Zero, negative and NaN values give an empty text; unlike DateTimeAgo, nothing is logged for
    // them.
    if (!(ADateTime > 0 && ADateTime <= kLatestDateTime)) return std::string();
    return FormattedDateTime(ADateTime);
  });
}

int64_t DateTimeToUnix(TDateTime ConvDate) {
  // 25569.5 gives 43200. Rounding is needed because the day fraction is seldom exact, and a plain
  // cast could lose a second.
  const double seconds = std::nearbyint((ConvDate - kUnixDayZero) * kSecondsPerDay);
  // Not a time stamp at all (NaN, or beyond any 64-bit count): no time.
  return std::fabs(seconds) < 9e18 ? static_cast<int64_t>(seconds) : 0;
}

TDateTime UnixToDateTime(int64_t USec) {
  // The cast comes before the division; in integers the time of day would be lost. 43200 gives
  // 25569.5.
  return static_cast<TDateTime>(USec) / kSecondsPerDay + kUnixDayZero;
}

std::string GetStatusText(TApplicationStatus Status) {
  // Declared outside the try so that the handler can return whatever was read before the failure.
  std::string text;
  try {
    switch (Status) {
      case TApplicationStatus::asNormal:
        break;
      case TApplicationStatus::asNotConnected:
        text = Text("ProcessingStatus", "Connecting");
        break;
      case TApplicationStatus::asPaused:
        text = Text("ProcessingStatus", "Paused");
        break;
      case TApplicationStatus::asWaitForLogin:
        text = Text("ProcessingStatus", "WaitForLogin");
        break;
      case TApplicationStatus::asDowntime:
        text = Desktop().DowntimeMessage;
        break;
      case TApplicationStatus::asLowFreeSpace:
        text = Text("ProcessingStatus", "LowFreeSpace");
        break;
    }
    // The normal state has no text and so gets no dots; a downtime message gets them like the
    // others.
    return WithEllipsis(text);
  } catch (...) {
    return text;
  }
}

std::string GetStatusText(TProcessingFormStatus Status) {
  std::string text;
  try {
    // at() throws for a value outside the table, and the handler then returns the empty text.
    const auto& row = kProcessingTexts.at(static_cast<size_t>(Status));
    if (Status == TProcessingFormStatus::pfsNone) return text;
    text = Text(row.group, row.key);
    if (Status == TProcessingFormStatus::pfsMoveSFolder) {
      const TActiveRootNameReader reader = ActiveRootNameReader().Get();
      // This text is a format that takes one name. With no reader set the name is empty, and a
      // failing Format2 leaves the whole text empty.
      text = Format2(text, {reader ? reader() : std::string()});
    }
    return WithEllipsis(text);
  } catch (...) {
    return text;
  }
}

void SetActiveRootNameReader(TActiveRootNameReader reader) {
  ActiveRootNameReader().Set(std::move(reader));
}

}  // namespace vexil::TMyProc
