// A second peer of the desktop main window: a Qt 6 Widgets program that paints what the
// main window shows (its frame and bitmap, two lines of text, twelve buttons with the same
// captions and fonts, placed alike), then the restart notice, and ends. Set beside the
// main window, it shows what the window's content costs in Qt itself. Its only argument
// is the bitmap's file.
#include <QApplication>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

class Window : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (!painted_) QTimer::singleShot(0, this, &Window::notice);
    painted_ = true;
  }

 private:
  void notice() {
    QMessageBox box(this);
    box.setWindowTitle("RESTART");
    box.setText("RESTART PROGRAMA");
    // As the main window's box does: no search of the bare fallback icon theme.
    QGuiApplication::setDesktopSettingsAware(false);
    box.setIcon(QMessageBox::Critical);
    QGuiApplication::setDesktopSettingsAware(true);
    box.addButton("OK", QMessageBox::AcceptRole);
    QTimer::singleShot(0, &box, &QDialog::accept);
    box.exec();
    qApp->quit();
  }
  bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font("Helvetica");
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8);
  QApplication::setFont(font);
  Window w;
  w.resize(290, 383);
  w.setWindowTitle("LOC Fajl server Baza podataka");
  (new QGroupBox(&w))->setGeometry(6, 4, 278, 80);
  auto* picture = new QLabel(&w);
  picture->setGeometry(12, 12, 266, 60);
  if (argc > 1) {
    QImageReader reader(argv[1], "BMP");
    reader.setAutoDetectImageFormat(false);
    picture->setPixmap(QPixmap::fromImage(reader.read()));
  }
  int y = 90;
  for (const char* line :
       {"01 - DEMO FIRMA ZA PROBNI RAD - 2001", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001"}) {
    auto* l = new QLabel(line, &w);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setGeometry(6, y, 278, 18);
    y += 20;
  }
  y = 134;
  int i = 0;
  for (const char* caption :
       {"Vidi &Aktivnu Radnu Bazu Podataka", "Unesi Aktivnu Radnu Bazu Podataka",
        "Vidi &Pasivnu Radnu Bazu Podataka", "Unesi Pasivnu Radnu Bazu Podataka",
        "Usvoji Pasivnu Radnu Bazu Podataka", "Aktiviraj Pasivnu Radnu Bazu Podataka"}) {
    auto* b = new QPushButton(caption, &w);
    b->setGeometry(6, y, 278, 22);
    if (i == 0) {
      QFont bold = font;
      bold.setBold(true);
      b->setFont(bold);
    }
    y += i++ == 1 ? 36 : 25;
  }
  const struct {
    const char* caption;
    int x, y, width;
  } small[] = {{"Podaci", 76, 318, 68},          {"Firma", 146, 318, 68}, {"Godina", 216, 318, 68},
               {"Fajl SERVER.DBF", 6, 344, 138}, {"Help", 146, 344, 68},  {"Kraj", 216, 344, 68}};
  for (const auto& s : small) (new QPushButton(s.caption, &w))->setGeometry(s.x, s.y, s.width, 22);
  w.show();
  return app.exec();
}
