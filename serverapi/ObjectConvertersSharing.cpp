// Sharing properties, permissions, invitations and file information.
#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "serverapi/ObjectConverters.h"

namespace vexil {
namespace {

// One right is enough: an account that may only upload counts as able to write. Rights outside
// these five, such as embed, do not count.
bool AnyRight(const sharedFolderProperties& p) {
  return p.createSubFolders || p.delete_ || p.moderator || p.updateFiles || p.upload;
}

// Both enumerations list the states in the same order.
sharedEntityInviteStatus WireInviteStatus(eSharedEntityInviteStatus status) {
  // The number itself is carried over, so a state added to one enumeration must be added at the
  // same place in the other, or later states change their meaning on the way.
  return static_cast<sharedEntityInviteStatus>(static_cast<int>(status));
}

// Only 1 stands for write. Zero and unexpected values both give "read", so an odd value ends with
// the lesser right.
const char* RightsText(std::uint8_t access) {
  return access == 1 ? "write" : "read";
}

}  // namespace

std::unique_ptr<TFolderProperties> ResponseToMyProperties(
    const TReplyItems<sharedFolderProperties>& reply) {
  return CatchAndLog("ResponseToMyProperties", std::unique_ptr<TFolderProperties>(), [&] {
    // The answer always carries the account's allowances as its second
    // entry; a shorter one is no answer.
    if (!reply || reply->size() < 2 || !(*reply)[0] || !(*reply)[1]) {
      return std::unique_ptr<TFolderProperties>();
    }
    const sharedFolderProperties& own = *(*reply)[0];
    const sharedFolderProperties& allowed = *(*reply)[1];
    auto result = std::make_unique<TFolderProperties>();
    // Write access needs a right in both entries, though not the same one: own.upload with
    // allowed.moderator gives 1, while own.upload with no right in the allowances gives 0.
    result->Access = AnyRight(own) && AnyRight(allowed) ? 1 : 0;
    result->Password = own.password.value_or("");
    // A subdomain name that the folder still carries is dropped when the allowances do not permit
    // one.
    result->SubDomain = allowed.subdomainAllowed ? own.subdomainName.value_or("") : "";
    result->ShareMode = own.sharedMode == 1 ? 1 : 0;
    return result;
  });
}

// One write flag spreads over seven rights here, and AnyRight folds them back into one flag on
// reading. Finer distinctions between the rights are therefore lost on a round trip.
sharedFolderProperties ConvertFromMyProperties(const TFolderProperties& properties) {
  sharedFolderProperties p;
  const bool write = properties.Access == 1;
  p.createSubFolders = p.delete_ = p.embed = p.fileProperties = write;
  p.moderator = p.updateFiles = p.upload = write;
  // These flags do not depend on `properties`; they go out as true even for a read-only folder.
  p.disableAnonimUpload = p.emailOnUpload = p.onlyPublic = p.publicSearch = true;
  p.search = p.shared = p.thumbNailOn = p.viewSubfolders = p.webGrab = p.viewModeDetails = true;
  // Copying the strings can throw. The failure is logged and `p` is returned as far as it was
  // filled, with the rights above already set.
  try {
    p.password = properties.Password;
    p.subdomainAllowed = !properties.SubDomain.empty();
    p.subdomainName = properties.SubDomain;
  } catch (...) {
    LogCurrentException("ConvertFromMyProperties");
  }
  return p;
}

// A missing permission is refused before it is dereferenced, and a word other than "read" or
// "write" makes the whole answer unusable. ResponseToMyPermissions relies on this check when it
// reads *info->permission.
bool IsUsablePermissions(const std::optional<dirPermissionsInfo>& info) {
  if (!info || !info->permission) return false;
  return SameText(*info->permission, "read") || SameText(*info->permission, "write");
}

std::unique_ptr<TFolderProperties> ResponseToMyPermissions(
    const std::optional<dirPermissionsInfo>& info) {
  return CatchAndLog("ResponseToMyPermissions", std::unique_ptr<TFolderProperties>(), [&] {
    auto result = std::make_unique<TFolderProperties>();
    // An unusable answer still gives an object, with ShareMode 0. Nil is left for an exception
    // that CatchAndLog caught, so callers can tell the two cases apart.
    if (!IsUsablePermissions(info)) {
      result->ShareMode = 0;
      return result;
    }
    result->Password = info->password.value_or("");
    result->Access = SameText(*info->permission, "write") ? 1 : 0;
    result->ShareMode = info->shareMode == 1 ? 1 : 0;
    result->SubDomain = info->subDomain.value_or("");
    result->HasInvites = info->invited;
    return result;
  });
}

dirPermissionsInfo ConvertFromMyPermissions(const TFolderProperties& properties) {
  return CatchAndLog("ConvertFromMyPermissions", dirPermissionsInfo(), [&] {
    dirPermissionsInfo info;
    info.password = properties.Password;
    // RightsText writes just the two words that IsUsablePermissions accepts, so what is sent can
    // be read back.
    info.permission = RightsText(properties.Access);
    info.shareMode = properties.ShareMode == 1 ? 1 : 0;
    info.subDomain = properties.SubDomain;
    return info;
  });
}

// Gives one entry for each member in the order received, skipping none; on an exception the result
// is an empty array, not a partial one.
invitedMemberArray ConvertFromMyInvitedMember(const std::vector<RInvitedMember>& members) {
  return CatchAndLog("ConvertFromMyInvitedMember", invitedMemberArray(), [&] {
    invitedMemberArray result;
    result.reserve(members.size());
    for (const RInvitedMember& member : members) {
      invitedMember& entry = result.emplace_back();
      entry.invitedEmail = member.email;
      entry.status = WireInviteStatus(member.status);
      entry.userRights = RightsText(member.Access);
    }
    return result;
  });
}

std::unique_ptr<TExifInfo> ConvertToMyExifInfo(const std::optional<exifInfo>& info) {
  return CatchAndLog("ConvertToMyExifInfo", std::unique_ptr<TExifInfo>(), [&] {
    // A missing answer is returned as nil without a log entry. With an answer present, absent
    // texts become empty strings, and `empty` is copied as received, not worked out from the other
    // fields.
    if (!info) return std::unique_ptr<TExifInfo>();
    auto result = std::make_unique<TExifInfo>();
    result->dateTime = info->dateTime.value_or("");
    result->empty = info->empty;
    result->fileId = info->fileId;
    result->make = info->make.value_or("");
    result->model = info->model.value_or("");
    result->heigth = info->heigth.value_or("");
    result->width = info->width.value_or("");
    return result;
  });
}

std::unique_ptr<TMp3Info> ConvertToMyMp3Info(const std::optional<mp3Info>& info) {
  return CatchAndLog("ConvertToMyMp3Info", std::unique_ptr<TMp3Info>(), [&] {
    if (!info) return std::unique_ptr<TMp3Info>();
    auto result = std::make_unique<TMp3Info>();
    result->album = info->album.value_or("");
    result->artist = info->artist.value_or("");
    result->bitrate = info->bitrate;
    result->empty = info->empty;
    result->fileId = info->fileId;
    result->genre = info->genre.value_or("");
    result->length = info->length;
    result->preciseLength = info->preciseLength;
    result->sampleRate = info->sampleRate;
    result->title = info->title.value_or("");
    result->track = info->track;
    result->year = info->year;
    return result;
  });
}

void ConvertToMyFileDescription(const std::optional<stringArray>& texts,
                                TFileDescription& description) {
  try {
    if (!texts) return;
    // A single text is an error message. {"x"} sets only `error`, while {"a", "b"} sets the title
    // and tags and leaves `description` as it was; texts after the third are ignored.
    if (texts->size() == 1) {
      description.error = (*texts)[0];
      return;
    }
    std::string* fields[] = {&description.title, &description.tags, &description.description};
    for (std::size_t i = 0; i < texts->size() && i < 3; ++i) *fields[i] = (*texts)[i];
  } catch (...) {
    LogCurrentException("ConvertToMyFileDescription");
  }
}

}  // namespace vexil
