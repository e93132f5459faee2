// The peer of the desktop main window: a Qt 6 Widgets program that shows one window, paints
// it once (a frame, a line of text and a row of buttons) and ends.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawRect(rect().adjusted(4, 4, -5, -5));
    if (!painted_) QTimer::singleShot(0, qApp, &QApplication::quit);
    painted_ = true;
  }

 private:
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Window w;
  auto* column = new QVBoxLayout(&w);
  column->addWidget(new QLabel("C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"));
  auto* row = new QHBoxLayout;
  for (const char* caption : {"Godina", "Adresa", "Pomoć", "Kraj"})
    row->addWidget(new QPushButton(caption));
  column->addLayout(row);
  w.setWindowTitle("one window");
  w.show();
  return app.exec();
}
