#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MyList.h"
#include "foundation/MyObjects.h"
#include "serverapi/ReplyValues.h"

namespace vexil {

// Sharing, file-information and settings objects of the server turned into
// the client's objects and back. Like the item converters they never raise:
// a failure is logged under the converter's name and gives nil (or what was
// filled so far where said).

// Sharing properties: the folder's own entry first, then what the account
// may use. Nil for a reply without both entries. The caller sets FolderID.
std::unique_ptr<TFolderProperties> ResponseToMyProperties(
    const TReplyItems<sharedFolderProperties>& reply);
// Every right from Access, the display switches on.
sharedFolderProperties ConvertFromMyProperties(const TFolderProperties& properties);

// Whether a permissions answer names "read" or "write" (any case).
bool IsUsablePermissions(const std::optional<dirPermissionsInfo>& info);
// The permissions of a usable answer; otherwise not shared, all else default.
std::unique_ptr<TFolderProperties> ResponseToMyPermissions(
    const std::optional<dirPermissionsInfo>& info);
dirPermissionsInfo ConvertFromMyPermissions(const TFolderProperties& properties);
invitedMemberArray ConvertFromMyInvitedMember(const std::vector<RInvitedMember>& members);

// File information; nil for nil.
std::unique_ptr<TExifInfo> ConvertToMyExifInfo(const std::optional<exifInfo>& info);
std::unique_ptr<TMp3Info> ConvertToMyMp3Info(const std::optional<mp3Info>& info);
// One entry is an error text; otherwise title, tags, description as far as given.
void ConvertToMyFileDescription(const std::optional<stringArray>& texts,
                                TFileDescription& description);

// Settings.
std::vector<std::string> ConvertToStringList(const std::optional<stringArray>& texts);
std::unique_ptr<TMyUserSetting> ConvertToMyUserSetting(const userSetting& setting);
TMySettingsGroup ConvertToMySettingsGroup(const settingsGroup& group);
// Appends the settings that convert to `list`.
void ConvertToMyList(const Array_Of_userSetting& settings, TMyList<TMyUserSetting>& list);
std::unique_ptr<TMyUserSettings> ConvertToMyUserSettings(const userSettings& settings);
// The groups of settings that convert, in the reply's order.
std::unique_ptr<TMyOwnedList<TMyUserSettings>> ConvertToMyList2(
    const TReplyItems<userSettings>& reply);
std::unique_ptr<TMyOwnedList<TMySettingsGroup>> ConvertToMyList3(
    const TReplyItems<settingsGroup>& reply);
// Nil after an error.
std::optional<userSetting> ConvertFromMyUserSetting(const TMyUserSetting& setting);
settingsGroup ConverFromMySettingsGroup(const TMySettingsGroup& group);
Array_Of_userSetting CovertFromMyList4(TMyList<TMyUserSetting>& settings);
std::optional<userSettings> ConvertFromMyUserSettings(TMyUserSettings& settings);

}  // namespace vexil
