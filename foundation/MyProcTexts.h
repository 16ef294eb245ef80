#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Format.h"
#include "foundation/MyObjects.h"

namespace vexil::TMyProc {

// Format that never raises: a format that does not fit its arguments is
// logged and gives "".
std::string Format2(std::string_view format, std::span<const TFormatArg> args);
inline std::string Format2(std::string_view format, std::initializer_list<TFormatArg> args) {
  return Format2(format, std::span<const TFormatArg>(args.begin(), args.size()));
}

// The text without the control characters and blanks at both ends.
std::string Trim(std::string_view Text);

// Dest with the first occurrence of SubStr replaced by Str.
std::string ReplaceSubStr(std::string_view Dest, std::string_view SubStr, std::string_view Str);

// A size in bytes, KB, MB or GB (the largest that fits), one decimal from KB on.
std::string BytesToText(int64_t Bytes);
// A duration as h:mm:ss, the seconds rounded half to even.
std::string MilliSecondsToText(int64_t millisecs);
// Two decimals for a number with a fraction, none for a whole number.
std::string FloatToStr2(long double Value);

// A shown date follows one rule: the zero date, which a record holds when
// the service or the database gave it none, is no date and shows as the
// empty text, never as 30.12.1899.

// How long ago a time stamp was, for the user: just now, minutes or hours
// within a day, else the short date. The zero date and out-of-range values
// give "".
std::string DateTimeAgo(TDateTime ADateTime);

// The general date-time form of the application's format settings: the
// short date, a blank and the long time; the date alone at exactly midnight.
// The zero date and out-of-range values give "".
std::string DateTimeToStr(TDateTime ADateTime);

// Seconds since 1970-01-01 00:00 of a local time stamp, and back. 64-bit, so
// that dates after 2038 keep their value.
int64_t DateTimeToUnix(TDateTime ConvDate);
TDateTime UnixToDateTime(int64_t USec);

// The tray's status line for an application state ("" for asNormal).
std::string GetStatusText(TApplicationStatus Status);
// The processing window's text of a step ("" for pfsNone).
std::string GetStatusText(TProcessingFormStatus Status);
// Where the step of moving a sync folder reads the name of the folder being
// moved (the sync controller's active root); until one is set it is "".
using TActiveRootNameReader = std::function<std::string()>;
void SetActiveRootNameReader(TActiveRootNameReader reader);

}  // namespace vexil::TMyProc
