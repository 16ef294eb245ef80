// The operations of the wrapper behind the properties windows (descriptions,
// tags, the publisher-only flag, versions, photo and audio data), the abuse
// report, the user's server-side settings and the tool catalogue.
#include <ctime>

#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/TextTable.h"
#include "serverapi/MyWebJax.h"
#include "serverapi/ObjectConverters.h"
#include "serverapi/ReplyValues.h"

namespace vexil {
namespace {

// An empty part is found in every text, because find then returns position 0. SetEchoedText relies
// on this function, so an empty echo counts as found there.
bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// A dateTime of the service in this computer's local time.
TDateTime LocalDateTime(const TXSDateTime& value) {
  // The count is taken as milliseconds since the epoch and split in two: 1500 gives 1 whole second
  // for localtime_r and 500 milliseconds, which are added back in the last argument.
  const auto ms = value.time_since_epoch().count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  // localtime_r writes to the caller's own structure instead of a shared one, so threads
  // converting at the same time do not overwrite each other's result.
  localtime_r(&seconds, &local);
  // The C structure counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes
  // January 2024.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

// The log entries of these operations carry no add-on.
TJaxOperation WithoutAddOn(const char* name, TEndPolicy policy = TEndPolicy::epRaise) {
  TJaxOperation op(name, policy);
  op.addOn = [](int) { return std::string(); };
  return op;
}

// Unlike the helper of the same name beside the sign-up operations, this one lets the caller
// choose the end policy. Both live in unnamed namespaces and do not clash.
TJaxOperation Unidentified(const char* name, TEndPolicy policy) {
  TJaxOperation op(name, policy);
  op.identify = nullptr;
  return op;
}

// Keeps each failure's text as the result.
void KeepFailureText(TJaxOperation& op, std::string& result) {
  // The hook holds a reference to result, so the string must outlive the operation. Each failure
  // overwrites the one before, and a later success does not clear the text: the attempt itself has
  // to assign or clear result.
  op.beforeLog = [&result](std::exception& E) {
    result = E.what();
    return false;
  };
}

}  // namespace

// ---- Descriptions and tags ----

TFileDescription TMyWebJax::getFileDescription(std::int64_t fileId) {
  // The converter fills this object in place, so after a failure the caller receives it as it was
  // constructed.
  TFileDescription result;
  Execute(TJaxOperation("getFileDescription", TEndPolicy::epLog), [&](THTTPRIOEx& web,
                                                                      const TIdentification& ids) {
    ConvertToMyFileDescription(web.Call<std::optional<stringArray>>(
                                   "getFileDescription", ids.identity, ids.credentials, fileId),
                               result);
  });
  return result;
}

// One string serves both outcomes: the description, or the translated caption "Error" followed by
// a colon and the failure's text. The caller cannot tell them apart by type.
std::string TMyWebJax::getDirDescription(std::int64_t dirId) {
  std::string result;
  TJaxOperation op("getDirDescription", TEndPolicy::epLog);
  op.onStop = [&](std::exception& E) {
    result = TranslatedText("Captions", "Error") + ": " + E.what();
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = web.Call<std::string>("getDirDescription", ids.identity, ids.credentials, dirId);
  });
  return result;
}

std::string TMyWebJax::setDirDescription(std::int64_t dirId, const std::string& newDescription,
                                         bool setAsDefault, bool applyToAll) {
  // The caller sees this text when no attempt brought an answer. No hook keeps the failure's own
  // text here, so the reason is not part of the result.
  std::string result = "Cannot execute setDirDescription";
  Execute(TJaxOperation("setDirDescription", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = web.Call<std::string>("setDirDescription", ids.identity, ids.credentials,
                                           dirId, newDescription, setAsDefault, applyToAll);
          });
  return result;
}

std::string TMyWebJax::setFileDescription(std::int64_t fileId, const TFileDescription& fileDesc,
                                          bool setAsDefault, bool applyToAll) {
  // A start text for the case that neither lambda runs. Unlike in setDirDescription,
  // KeepFailureText replaces it with the reason as soon as an attempt fails.
  std::string result = "Cannot execute setFileDescription";
  TJaxOperation op("setFileDescription");
  KeepFailureText(op, result);
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    // Title, tags and description are three strings in a row, so a changed order would compile and
    // store them in the wrong fields.
    result = web.Call<std::string>("setFileDescription", ids.identity, ids.credentials, fileId,
                                   fileDesc.title, fileDesc.tags, fileDesc.description,
                                   setAsDefault, applyToAll);
  });
  return result;
}

// An empty result means success and any other text is the reason for a failure. The name serves
// both as the operation's log name and as the server operation that is called, so it must match
// the latter exactly.
std::string TMyWebJax::SetEchoedText(const char* name, std::int64_t FileID,
                                     const std::string& text) {
  std::string result;
  TJaxOperation op = WithoutAddOn(name);
  KeepFailureText(op, result);
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    // The service echoes what it stored: found in what was sent, it is done.
    const std::string echo =
        web.Call<std::string>(name, ids.identity, ids.credentials, FileID, text);
    // The test looks for the echo within the text sent, not the reverse, so a shortened echo still
    // passes. Sending "red, blue" and getting "red" gives an empty result, while an answer of "No
    // such file" is returned as it stands.
    result = Contains(text, echo) ? std::string() : echo;
  });
  return result;
}

std::string TMyWebJax::setFileDescriptionOnly(std::int64_t FileID, const std::string& Description) {
  return SetEchoedText("setFileDescriptionOnly", FileID, Description);
}

std::string TMyWebJax::setFileTags(std::int64_t FileID, const std::string& Tags) {
  return SetEchoedText("setFileTags", FileID, Tags);
}

// Follows the same convention as SetEchoedText, an empty result for success, but the server
// answers with a bool here instead of an echo.
std::string TMyWebJax::setForPublisherOnly(std::int64_t FileID, bool isForPublisherOnly) {
  std::string result;
  TJaxOperation op = WithoutAddOn("setForPublisherOnly");
  KeepFailureText(op, result);
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    if (!web.Call<bool>("setForPublisherOnly", ids.identity, ids.credentials, FileID,
                        isForPublisherOnly)) {
      // A refusal by false is turned into an exception so that it takes the same way as a failed
      // request: the hook stores this message in result.
      throw TMyException("Unable to setForPublisherOnly");
    }
    // Removes the text that an earlier failed attempt may have left; without this a success on a
    // later attempt would still read as a failure.
    result.clear();
  });
  return result;
}

// ---- File properties and versions ----

RFilePropertiesInfo TMyWebJax::getFilePropertiesInfo(std::int64_t FileID) {
  RFilePropertiesInfo result;
  // The id doubles as the status: -1 stands for no data, -99999 for denied access, and the id from
  // the reply for success. It must be set before Execute, since a failure without "Access denied"
  // in its text leaves it alone.
  result.fileID = -1;
  TJaxOperation op = WithoutAddOn("getFilePropertiesInfo");
  // Callers tell a refusal of access by this id.
  op.beforeLog = [&](std::exception& E) {
    if (Contains(E.what(), "Access denied")) result.fileID = -99999;
    return false;
  };
  Execute(op, [&](THTTPRIOEx& web, const TIdentification& ids) {
    const auto reply = CallForObject<filePropertiesInfo>(web, "getFilePropertiesInfo", ids.identity,
                                                         ids.credentials, FileID);
    // A reply without an object counts as a failure, so the fields below are filled only from a
    // real reply and fileID does not take a valid value by mistake.
    if (!reply) throw TMyException("No file properties");
    // The title is left empty on purpose of this assignment, as only tags and description are
    // taken from the reply; a caller must not read the empty title as the file's own.
    result.Description.title.clear();
    result.Description.tags = reply->tags.value_or("");
    result.Description.description = reply->description.value_or("");
    // The converter returns null when there is no photo data, and exifInfo then keeps its
    // constructed state. The audio data below is handled in the same way.
    if (auto exif = ConvertToMyExifInfo(reply->exifInfo)) result.exifInfo = *exif;
    result.fileID = reply->fileId;
    result.forPublisherOnly = reply->forPublisherOnly;
    // 0 stands for a file without a recorded download; a recorded time is converted to local time
    // first.
    result.lastDownloadTime = reply->lastDownloadTime ? LocalDateTime(*reply->lastDownloadTime) : 0;
    if (auto mp3 = ConvertToMyMp3Info(reply->mp3Info)) result.mp3Info = *mp3;
    result.timesDownload = reply->timesDownload;
  });
  return result;
}

std::unique_ptr<std::vector<fileVersionEntity>> TMyWebJax::getFileVersions(
    std::int64_t OrigFileID) {
  std::unique_ptr<std::vector<fileVersionEntity>> result;
  Execute(TJaxOperation("getFileVersions", TEndPolicy::epQuiet),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            auto versions = web.Call<fileVersionEntityArray>("getFileVersions", ids.identity,
                                                             ids.credentials, OrigFileID);
            // An empty array is not turned into an empty vector: the result stays null. Callers
            // therefore get null both for a file without versions and for a failed call, and must
            // check before using it.
            if (!versions.empty()) {
              result = std::make_unique<std::vector<fileVersionEntity>>(std::move(versions));
            }
          });
  return result;
}

std::int64_t TMyWebJax::restoreFileFromVersion(std::int64_t FileID, int Version,
                                               std::int64_t ToDirID) {
  // -1 remains when the call fails; otherwise the result is the number the server answered.
  std::int64_t result = -1;
  Execute(TJaxOperation("restoreFileFromVersion", TEndPolicy::epQuiet),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // The braces fix the argument to 32 bits and reject a narrowing conversion at compile
            // time. The type matters because Call is a template that takes its arguments as they
            // are typed.
            result = web.Call<std::int64_t>("restoreFileFromVersion", ids.identity, ids.credentials,
                                            FileID, std::int32_t{Version}, ToDirID);
          });
  return result;
}

std::unique_ptr<TExifInfo> TMyWebJax::getExifFileInfo(const std::string& fileLink) {
  std::unique_ptr<TExifInfo> result;
  Execute(TJaxOperation("getExifFileInfo", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // The reply object goes straight to the converter, which also handles a missing one.
            // Null can thus mean a failed call or a file without such data.
            result = ConvertToMyExifInfo(CallForObject<exifInfo>(
                web, "getExifFileInfo", ids.identity, ids.credentials, fileLink));
          });
  return result;
}

std::unique_ptr<TMp3Info> TMyWebJax::getMp3FileInfo(const std::string& fileLink) {
  std::unique_ptr<TMp3Info> result;
  Execute(TJaxOperation("getMp3FileInfo", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // Works as in getExifFileInfo, with the audio data of the link instead of the photo
            // data.
            result = ConvertToMyMp3Info(CallForObject<mp3Info>(web, "getMp3FileInfo", ids.identity,
                                                               ids.credentials, fileLink));
          });
  return result;
}

// ---- Tools and the abuse report ----

std::string TMyWebJax::getToolUrl(const std::string& agent, const std::string& key) {
  std::string result;
  // Agent and key are sent as ordinary arguments in the place where other operations send identity
  // and credentials, so no account is needed.
  Execute(Unidentified("getToolUrl", TEndPolicy::epRaise),
          [&](THTTPRIOEx& web, const TIdentification&) {
            result = web.Call<std::string>("getToolUrl", agent, key);
          });
  return result;
}

std::string TMyWebJax::getToolVersion(const std::string& agent, const std::string& key) {
  std::string result;
  // The order agent, key is the same as in getToolUrl; both are strings, so a swap would go
  // unnoticed by the compiler.
  Execute(Unidentified("getToolVersion", TEndPolicy::epRaise),
          [&](THTTPRIOEx& web, const TIdentification&) {
            result = web.Call<std::string>("getToolVersion", agent, key);
          });
  return result;
}

std::unique_ptr<std::vector<std::string>> TMyWebJax::getToolList() {
  std::unique_ptr<std::vector<std::string>> result;
  Execute(Unidentified("getToolList", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification&) {
            // The list is created only after an answer, so null means that the call failed,
            // whereas an empty list means that the server named no tools.
            result = std::make_unique<std::vector<std::string>>(
                ConvertToStringList(web.Call<std::optional<stringArray>>("getToolList")));
          });
  return result;
}

std::string TMyWebJax::reportAbuse(const TReportAbuse& myReportAbuse) {
  // Returned unchanged when no answer arrives; the reason for the failure is not passed to the
  // caller.
  std::string result = "Cannot execute reportAbuse";
  const TReportAbuse& r = myReportAbuse;
  Execute(TJaxOperation("reportAbuse", TEndPolicy::epLog), [&](THTTPRIOEx& web,
                                                               const TIdentification& ids) {
    // The server takes the fields by position. Seven of them follow the abuse flag, and linkCode
    // comes last rather than beside link, so the order must be kept when a field is added.
    result = web.Call<std::string>("reportAbuse", ids.identity, ids.credentials, r.isAbuse, r.link,
                                   r.description, r.name, r.email, r.address, r.phone, r.linkCode);
  });
  return result;
}

// ---- The user's settings ----

std::unique_ptr<TMyOwnedList<TMyUserSettings>> TMyWebJax::getAllSettings() {
  // Stays null after a failure; otherwise it owns the converted list and passes that ownership to
  // the caller.
  std::unique_ptr<TMyOwnedList<TMyUserSettings>> result;
  Execute(TJaxOperation("getAllSettings", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            result = ConvertToMyList2(
                CallForItems<userSettings>(web, "getAllSettings", ids.identity, ids.credentials));
          });
  return result;
}

std::unique_ptr<TMyUserSettings> TMyWebJax::getSettings(int groupId) {
  std::unique_ptr<TMyUserSettings> result;
  Execute(TJaxOperation("getSettings", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            const auto reply = CallForObject<userSettings>(web, "getSettings", ids.identity,
                                                           ids.credentials, std::int32_t{groupId});
            // A reply without an object leaves the result null, the same as a failed call, so
            // callers cannot tell an unknown group from a failure by the result alone.
            if (reply) result = ConvertToMyUserSettings(*reply);
          });
  return result;
}

std::unique_ptr<TMyOwnedList<TMySettingsGroup>> TMyWebJax::getSettingGroups() {
  std::unique_ptr<TMyOwnedList<TMySettingsGroup>> result;
  Execute(TJaxOperation("getSettingGroups", TEndPolicy::epLog),
          [&](THTTPRIOEx& web, const TIdentification& ids) {
            // The groups have their own converter, separate from the one getAllSettings uses,
            // because the element type of the list differs.
            result = ConvertToMyList3(CallForItems<settingsGroup>(web, "getSettingGroups",
                                                                  ids.identity, ids.credentials));
          });
  return result;
}

// Checking and applying settings differ only in the operation name passed in. The settings are
// converted once, before Execute, so each attempt sends the same copy. The result is the server's
// list of texts, or null when the settings did not convert or the call failed.
std::unique_ptr<std::vector<std::string>> TMyWebJax::SendSettings(const char* name,
                                                                  TMyUserSettings& settings) {
  // Settings that do not convert are not sent.
  const std::optional<userSettings> sent = ConvertFromMyUserSettings(settings);
  if (!sent) return nullptr;
  std::unique_ptr<std::vector<std::string>> result;
  Execute(TJaxOperation(name, TEndPolicy::epLog), [&](THTTPRIOEx& web, const TIdentification& ids) {
    result = std::make_unique<std::vector<std::string>>(ConvertToStringList(
        web.Call<std::optional<stringArray>>(name, ids.identity, ids.credentials, *sent)));
  });
  return result;
}

// Sends the settings under the checking operation; what the server found is in the returned list,
// not in the settings object.
std::unique_ptr<std::vector<std::string>> TMyWebJax::checkSettings(TMyUserSettings& settings) {
  return SendSettings("checkSettings", settings);
}

std::unique_ptr<std::vector<std::string>> TMyWebJax::applySettings(TMyUserSettings& settings) {
  return SendSettings("applySettings", settings);
}

// Sends no request and returns an empty string each time.
std::string TMyWebJax::GetAPISettings() {
  return {};
}

// Ignores its arguments and returns 0 without a request, so 0 says nothing about whether matching
// files exist.
int TMyWebJax::searchFiles(const std::string&, int, int, int) {
  return 0;
}

}  // namespace vexil
