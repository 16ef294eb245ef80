#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vexil {

// A list of pictures drawn by index, as the windows' animations, buttons
// and menus take them. Two kinds, as the picture library fills them: a list
// of pictures with alpha (class "TsAlphaImageList"), which takes PNG and
// ICO pictures, and a plain list (class "TImageList"), which takes icons
// only and whose blend and background colours may be unset. The list
// tells the controls that draw from it of every change of its pictures.
// Main thread.
class TImageList : public QObject {
 public:
  enum class TKind { ikAlpha, ikPlain };
  using TChangeLink = std::function<void()>;

  TImageList(const QString& Name, TKind Kind, QSize ImageSize, QObject* parent = nullptr);

  TKind Kind() const { return FKind; }
  // The class name the library's resource names carry.
  const char* ClassName() const;
  QSize ImageSize() const { return FImageSize; }

  int Count() const { return static_cast<int>(FImages.size()); }
  // A null picture outside the list.
  QImage Image(int Index) const;
  QIcon Icon(int Index) const;
  // Replaces picture Index, or appends it when Index is the count.
  void Put(int Index, const QImage& Picture);
  void Add(const QImage& Picture) { Put(Count(), Picture); }
  void Clear();

  // The plain list's colours; unset is "none".
  std::optional<QColor> BlendColor, BkColor;

  // A control's link: called after every change of the pictures. The id
  // removes it again.
  int AddChangeLink(TChangeLink Link);
  void RemoveChangeLink(int Id);

 private:
  void Changed();

  TKind FKind;
  QSize FImageSize;
  std::vector<QImage> FImages;
  std::map<int, TChangeLink> FLinks;
  int FNextLink = 1;
};

}  // namespace vexil
