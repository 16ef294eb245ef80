#pragma once

#include <QImage>
#include <QLabel>

#include <string>
#include <string_view>

// The pages' pictures, which a setup program carries among its resources
// (platform/Resources.h). Main thread.
namespace vexil::setup {

// The bytes read as a bitmap, else a PNG, else a JPEG picture; null when
// they are none of them.
QImage PictureFromBytes(std::string_view bytes);

// Shows the resource `name` read as PictureFromBytes reads it in `image`;
// false, with `image` left as it was (the page's colour field), when the
// program carries no such resource or it is no picture.
bool LoadImageFromResource(QLabel& image, const std::string& name);

}  // namespace vexil::setup
