#pragma once

#include <QImage>
#include <QWidget>

namespace vexil {

// A picture on a window, drawn at its own size in the top left corner
// (class "TImage" in the picture library's names). Main thread.
class TImage : public QWidget {
 public:
  explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}

  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& Value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FPicture;
};

}  // namespace vexil
