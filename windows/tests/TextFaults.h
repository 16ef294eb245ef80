#pragma once

#include <QWidget>

#include <string>

namespace vexil::test {

// The faults of the texts the window's controls show, whether their page is
// shown or not, one line each (control, fault, text; empty when there are
// none): a format or $NAME$ placeholder left, a doubled blank or stray
// punctuation where a value is empty, quotes or brackets around nothing.
std::string FaultsOf(QWidget& window);

}  // namespace vexil::test
