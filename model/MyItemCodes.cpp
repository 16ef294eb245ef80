// Data operations of online items: statuses, copies, links and link codes.
#include <array>
#include <string_view>

#include "foundation/CaseFold.h"
#include "foundation/CatchAndLog.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/FileTypes.h"
#include "foundation/HtmlText.h"
#include "foundation/MyProcPaths.h"
#include "model/MyItem.h"
#include "model/TransferRow.h"

namespace vexil {
namespace {

// Indexed by the ordinal of TMyItemStatus, so the texts must stay in the order of the enum; the
// empty one at 0 belongs to sUnknown.
constexpr std::array<const char*, 6> kStatusTexts = {"",        "normal",     "deleted",
                                                     "trashed", "incomplete", "conflicted"};

// Without a type list, or for an extension the list does not know, the answer is false and
// LinkCode labels the link with the name.
bool IsPhoto(const std::string& name) {
  if (FileTypesList == nullptr) return false;
  const TFileType* type = FileTypesList->GetTypeByExt(ExtractFileExt(name));
  return type != nullptr && type->globalType == fgtPhoto;
}

// Forum software escapes the text itself; what a forum code must keep out is
// a bracket that would end its tag: dropped from a name, and written as its
// percent form in an address (the same address).
std::string ForumName(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '[' && c != ']') out += c;
  }
  return out;
}

std::string ForumAddress(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Each character is judged alone, so "a[1]" becomes "a%5B1%5D" and a "%" already in the
    // address stays as it is.
    out += c == '[' ? "%5B" : c == ']' ? "%5D" : std::string(1, c);
  }
  return out;
}

// One kind of link code: how a photo's image is shown, how the link wraps
// its label, and how names and addresses stay text in it.
struct TCodeForm {
  const char* imageOpen;
  const char* imageClose;
  const char* linkOpen;
  const char* linkMiddle;
  const char* linkClose;
  // Plain function pointers let LinkCode serve each form with one body and let the forms be
  // constexpr.
  std::string (*name)(std::string_view);
  std::string (*address)(std::string_view);
};

constexpr TCodeForm kHtmlForm{"<img src=\"", "\" border=\"0\">", "<a href=\"", "\" target=_blank>",
                              "</a>",        EscapeHtml,         EscapeHtml};
constexpr TCodeForm kForumForm{"[IMG]", "[/IMG]", "[URL=", "]", "[/URL]", ForumName, ForumAddress};
constexpr TCodeForm kForumForm2{"[img=", "]", "[url=", "]", "[/url]", ForumName, ForumAddress};

}  // namespace

std::string TMyItem::MyItemStatusToString(TMyItemStatus Status) {
  // A negative value turns into a huge index here, so the one upper bound check catches values off
  // both ends of the enum.
  const auto index = static_cast<std::size_t>(Status);
  return index < kStatusTexts.size() ? kStatusTexts[index] : "";
}

TMyItemStatus TMyItem::StringToMyItemStatus(const std::string& StatusStr) {
  const std::string folded = CaseFold(StatusStr);
  // Starts at 1 because entry 0 is the empty text; an empty StatusStr falls through to sUnknown.
  // "Trashed" matches index 3 and gives sTrashed.
  for (std::size_t i = 1; i < kStatusTexts.size(); ++i) {
    if (folded == CaseFold(kStatusTexts[i])) return static_cast<TMyItemStatus>(i);
  }
  return TMyItemStatus::sUnknown;
}

void TMyItem::CopyInfo(const TMyItem& source) {
  id = source.id;
  name = source.name;
  downloadLink = source.downloadLink;
  size = source.size;
  parentId = source.parentId;
  date = source.date;
  shared = source.shared;
  md5 = source.md5;
  downloadCount = source.downloadCount;
  // Of the source's status only removal is taken, as sTrashed. A source that is not removed leaves
  // the status here alone, so copying from it does not bring a trashed item back.
  if (source.Removed()) SetRemoved(true);
  isFile = source.isFile;
}

bool TMyItem::GetFromMyItem(const TMyItem* MyItem) {
  return CatchAndLog("TMyItem.GetFromMyItem", false, [&] {
    // The throw ends inside CatchAndLog, so the caller sees false and this item is untouched.
    if (MyItem == nullptr) throw TMyException("no item");
    CopyInfo(*MyItem);
    // These fields stay out of CopyInfo because AssignInfo shares it: after AssignInfo the item
    // still has its own directLink, NeedUpdate, fileType and Highlighted.
    directLink = MyItem->directLink;
    NeedUpdate = MyItem->NeedUpdate;
    fileType = MyItem->fileType;
    Highlighted = MyItem->Highlighted;
    return true;
  });
}

bool TMyItem::GetFromUTask(const TDownloadTask* PUtask) {
  return CatchAndLog("TMyItem.GetFromUTask", false, [&] {
    if (PUtask == nullptr) throw TMyException("no task");
    name = PUtask->name;
    isFile = PUtask->isFile;
    // A temporary task with UploadId 345 gives 345; while UploadId is still 0 the item takes the
    // task's temporary id.
    id = PUtask->HasTempId() && PUtask->UploadId > 0 ? PUtask->UploadId : PUtask->id;
    directLink = PUtask->URL;
    size = PUtask->FileSize;
    parentId = PUtask->parentID;
    md5 = PUtask->md5;
    date = Now();
    return true;
  });
}

void TMyItem::AssignInfo(const TMyItem* PMyItem) {
  CatchAndLog("TMyItem.AssignInfo", 0, [&] {
    if (PMyItem != nullptr) CopyInfo(*PMyItem);
    return 0;
  });
}

bool TMyItem::SetDirectLink(const std::string& ADirectLink) {
  if (directLink == ADirectLink) return false;
  directLink = ADirectLink;
  return true;
}

bool TMyItem::SetDownloadLink(const std::string& ADownloadLink) {
  if (downloadLink == ADownloadLink) return false;
  downloadLink = ADownloadLink;
  return true;
}

bool TMyItem::SetPreviewLink(const std::string& APreviewLink) {
  // An empty link is refused, so a preview link stored earlier survives. Unlike the two setters
  // above, storing an equal value answers true.
  if (APreviewLink.empty()) return false;
  previewLink = APreviewLink;
  return true;
}

bool TMyItem::SetShared(bool FShared) {
  shared = FShared;
  // Answers true even when the flag already had this value, so the result does not tell of a
  // change.
  return true;
}

bool TMyItem::SetShared(int ShareMode) {
  // The comparison yields a bool, which selects the other overload; passing the int on would call
  // this method again.
  return SetShared(ShareMode == 1);
}

namespace {

// Builds the label first, then wraps it in a link to downloadLink. For a photo the image replaces
// the name as label and its address comes from directLink, so the two links must both be set for a
// complete code.
std::string LinkCode(TMyItem& item, const TCodeForm& form) {
  std::string label = form.name(item.name);
  if (IsPhoto(item.name)) {
    item.directLink = TMyProc::GetClearURL(item.directLink);
    std::string image = item.directLink;
    const auto at = image.find("/download/");
    // 10 is the length of "/download/". Only the first occurrence in the copy changes:
    // "/download/5/a.jpg" is shown as "/img/5/a.jpg", while directLink keeps "/download/". An
    // address without that part is used as it is.
    if (at != std::string::npos) image.replace(at, 10, "/img/");
    label = form.imageOpen + form.address(image) + form.imageClose;
  }
  return form.linkOpen + form.address(item.downloadLink) + form.linkMiddle + label + form.linkClose;
}

}  // namespace

std::string TMyItem::GetHTMLCode() {
  return CatchAndLog("TMyItem.GetHTMLCode", std::string(),
                     [&] { return LinkCode(*this, kHtmlForm); });
}

std::string TMyItem::GetForumCode() {
  return CatchAndLog("TMyItem.GetForumCode", std::string(),
                     [&] { return LinkCode(*this, kForumForm); });
}

std::string TMyItem::GetForumCode2() {
  return CatchAndLog("TMyItem.GetForumCode2", std::string(),
                     [&] { return LinkCode(*this, kForumForm2); });
}

std::unique_ptr<std::string> TMyItem::GetCachedPreview(TImgType& /*previewImgType*/) const {
  return nullptr;
}

bool TMyItem::CachePreview(const std::string& /*myStream*/, TImgType /*previewImgType*/) const {
  return true;
}

bool TMyItem::IsInDList(const std::string& /*destDirectory*/, bool /*fromCorvane*/,
                        bool& /*downloadDuplicated*/) const {
  return false;
}

}  // namespace vexil
