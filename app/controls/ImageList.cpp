/*
 * Stores pictures by index and runs the registered links after each accepted Put and each Clear.
 */
#include "app/controls/ImageList.h"

#include <QPixmap>

namespace vexil {

TImageList::TImageList(const QString& Name, TKind Kind, QSize ImageSize, QObject* parent)
    : QObject(parent), FKind(Kind), FImageSize(ImageSize) {
  setObjectName(Name);
}

const char* TImageList::ClassName() const {
  return FKind == TKind::ikAlpha ? "TsAlphaImageList" : "TImageList";
}

QImage TImageList::Image(int Index) const {
  if (Index < 0 || Index >= Count()) return {};
  return FImages[static_cast<std::size_t>(Index)];
}

QIcon TImageList::Icon(int Index) const {
  const QImage image = Image(Index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// With 3 pictures, 0 to 2 replace and 3 appends; 4 or -1 is ignored and no link is called.
void TImageList::Put(int Index, const QImage& Picture) {
  if (Index < 0 || Index > Count()) return;
  if (Index == Count()) {
    FImages.push_back(Picture);
  } else {
    FImages[static_cast<std::size_t>(Index)] = Picture;
  }
  Changed();
}

void TImageList::Clear() {
  FImages.clear();
  Changed();
}

int TImageList::AddChangeLink(TChangeLink Link) {
  // Ids only count up, so an old id cannot remove a later link.
  const int id = FNextLink++;
  FLinks.emplace(id, std::move(Link));
  return id;
}

void TImageList::RemoveChangeLink(int Id) {
  FLinks.erase(Id);
}

void TImageList::Changed() {
  // A link may remove itself or another while it runs.
  const auto links = FLinks;
  // The loop runs over the copy; a link removed meanwhile is skipped, and one added meanwhile
  // waits for the next change.
  for (const auto& [id, link] : links) {
    if (FLinks.contains(id)) link();
  }
}

}  // namespace vexil
