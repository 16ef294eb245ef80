// A small window of the toolkit the program uses, for the tests of the
// accessibility reader: a caption with its value, an edit, a button that
// changes the value when pressed, and a list of two rows. Its title is the
// first argument.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("Reader"));
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("State:"));
  auto* value = new QLabel("Folder is synchronized");
  layout->addWidget(value);
  auto* edit = new QLineEdit("typed words");
  layout->addWidget(edit);
  auto* button = new QPushButton("Pause");
  QObject::connect(button, &QPushButton::clicked, value, [value] { value->setText("Paused"); });
  layout->addWidget(button);
  auto* hidden = new QLabel("never shown");
  hidden->hide();
  layout->addWidget(hidden);
  auto* rows = new QTreeWidget;
  rows->setHeaderLabels({"File", "Error"});
  new QTreeWidgetItem(rows, QStringList{"notes.txt", "Unable to upload"});
  new QTreeWidgetItem(rows, QStringList{"plan.txt", "Waiting"});
  layout->addWidget(rows);
  window.show();
  return app.exec();
}
