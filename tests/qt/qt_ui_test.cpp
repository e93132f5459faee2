// The desktop backend under the offscreen platform: the main window, the year list and
// the directory browser driven by clicks and keys, boxes, failures and snapshots.
#include "platform/ui/qt/qt_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <functional>
#include <stdexcept>

#include "frame/expr.h"
#include "frame/setup.h"
#include "platform/fs/fs.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dialog.h"
#include "platform/ui/qt/qt_support.h"
#include "platform/ui/qt/qt_views.h"
#include "platform/ui/ui.h"
#include "platform/ui/window.h"
#include "runtime/vars.h"

using kx::ui::qt::QtUi;

namespace {

// Plays steps against whatever window is on top, each once its window is there; the
// ticks go on inside the windows' own modal loops.
class Driver {
 public:
  using Step = std::function<bool(QWidget* top)>;  // false: its window is not up yet
  explicit Driver(std::deque<Step> steps) : steps_(std::move(steps)) { tick(); }
  ~Driver() { *alive_ptr_ = false; }
  QStringList failures;
  bool done() const { return steps_.empty(); }
  void check(bool ok, const QString& what) {
    if (!ok) failures << what;
  }

 private:
  void tick() {
    QTimer::singleShot(2, [this, alive = alive_ptr_] {
      if (*alive) tick();
    });
    if (steps_.empty()) {
      if (steps_.empty()) *alive_ptr_ = false;
      return;
    }
    // A window that never comes would leave the test waiting: close what is up instead.
    if (++ticks_ > 4000) {
      failures << QString("a step never found its window (%1 left)").arg(steps_.size());
      steps_.clear();
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
      return;
    }
    QWidget* top = QApplication::activeModalWidget();
    if (!top || !top->isVisible()) return;
    // Taken off first: a window the step opens runs the next steps in its own loop.
    Step s = steps_.front();
    steps_.pop_front();
    if (!s(top)) steps_.push_front(s);
  }
  std::deque<Step> steps_;
  int ticks_ = 0;
  std::shared_ptr<bool> alive_ptr_ = std::make_shared<bool>(true);
};

QAbstractButton* buttonIn(QWidget* w, const QString& caption) {
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (QString(b->text()).remove('&').replace('\n', ' ').trimmed() == caption) return b;
  return nullptr;
}

QStringList labels(QWidget* w) {
  QStringList out;
  for (auto* l : w->findChildren<QLabel*>()) out << l->text();
  return out;
}

QLabel* labelWithText(QWidget* w, const QString& text) {
  for (auto* l : w->findChildren<QLabel*>())
    if (l->text() == text) return l;
  return nullptr;
}

// A box whose text holds `text`: its OK is clicked.
Driver::Step okOn(const QString& text) {
  return [text](QWidget* top) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (!box || !box->text().contains(text)) return false;
    box->buttons().first()->click();
    return true;
  };
}

bool titled(QWidget* top, const QString& part) { return top->windowTitle().contains(part); }

}  // namespace

class QtUiTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;
  QtUi* ui_ = nullptr;

  std::string host(const QString& rel) const {
    return (root_.path() + "/drives/c/" + rel).toStdString();
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    kx::HostOptions o;
    o.root = root_.path().toStdString();
    o.user = "tester";
    o.computer = "PC7";
    std::string why;
    QCOMPARE(kx::applyOptions(o, &why), 0);
    kx::declareHostPublics();
    QCOMPARE(static_cast<int>(kx::evaluate("__DB_PUT()").status),
             static_cast<int>(kx::EvalStatus::Ok));
    QDir().mkpath(QString::fromStdString(host("KARDONEX/FIRME/FIRMA-01/2005")));
    QDir().mkpath(QString::fromStdString(host("KARDONEX/FIRME/FIRMA-01/2010")));
    auto b = std::make_unique<QtUi>();
    ui_ = b.get();
    kx::ui::useBackend(std::move(b));
  }

  // The main window as its layout says, the bold focus, the picture key, Esc and the
  // restart notice that ends the program.
  void mainWindow() {
    Driver drive({
        [&](QWidget* top) {
          if (!titled(top, "Fajl server | Baza podataka")) return false;
          auto* frame = top->findChild<QGroupBox*>();
          drive.check(frame && frame->geometry() == QRect(6, 6, 280, 80),
                      "the frame at the top, 280 x 80");
          QLabel* pic = nullptr;
          for (auto* l : top->findChildren<QLabel*>())
            if (!l->pixmap().isNull()) pic = l;
          drive.check(pic && pic->pixmap().size() == QSize(256, 54) &&
                          frame->geometry().contains(pic->geometry()),
                      "the picture inside the frame");
          QLabel* firm = labelWithText(top, "01 - DEMO FIRMA ZA PROBNI RAD - 2001");
          QLabel* addr = labelWithText(top, "C:\\KARDONEX\\FIRME\\FIRMA-01\\2001");
          drive.check(firm && addr, "the two display lines: " + labels(top).join(" | "));
          drive.check(
              firm && addr && firm->y() >= frame->geometry().bottom() && addr->y() > firm->y(),
              "the display lines under the frame, one below the other");
          QAbstractButton* first = buttonIn(top, "Vidi Aktivnu Radnu Bazu Podataka");
          QAbstractButton* second = buttonIn(top, "Unesi Aktivnu Radnu Bazu Podataka");
          drive.check(first && first->font().bold() && second && !second->font().bold(),
                      "the focused button in bold");
          drive.check(first && first->cursor().shape() == Qt::PointingHandCursor, "the pointer");
          QAbstractButton* p = buttonIn(top, "Podaci");
          QAbstractButton* f = buttonIn(top, "Firma");
          QAbstractButton* g = buttonIn(top, "Godina");
          QAbstractButton* k = buttonIn(top, "Kraj");
          QAbstractButton* h = buttonIn(top, "Help");
          drive.check(p && f && g && p->y() == f->y() && f->y() == g->y() && p->x() < f->x() &&
                          f->x() < g->x(),
                      "Podaci, Firma, Godina in one row");
          drive.check(k && h && g && h->y() == k->y() && k->y() > g->y() && k->x() == g->x(),
                      "Help and Kraj in the row below, Kraj under Godina");
          QAbstractButton* akt = buttonIn(top, "Aktiviraj Pasivnu Radnu Bazu Podataka");
          drive.check(akt && akt->toolTip().count('\n') == 2, "the tooltip in three lines");
          drive.check(first && akt && p && first->width() == akt->width() &&
                          first->width() == 4 * p->width(),
                      "the 40-cell buttons four times as wide as the 10-cell ones");
          // "." shows the other picture; Tab moves the bold to the next button.
          const qint64 before = pic ? pic->pixmap().cacheKey() : 0;
          QTest::keyClick(top, '.');
          drive.check(pic && pic->pixmap().cacheKey() != before, "the other picture after '.'");
          drive.check(kx::rt::peek("brojac").num() == 1, "brojac counts the change");
          QTest::keyClick(top->focusWidget(), Qt::Key_Tab);
          drive.check(second && second->font().bold() && !first->font().bold() &&
                          top->focusWidget() == second,
                      "Tab moves the focus and the bold");
          // The arrows walk the buttons as on the terminal: the same keys, the same button.
          struct Walk {
            Qt::Key key;
            QAbstractButton* lands;
          } walk[] = {{Qt::Key_Down, buttonIn(top, "Vidi Pasivnu Radnu Bazu Podataka")},
                      {Qt::Key_Up, second},
                      {Qt::Key_Up, first},
                      {Qt::Key_Up, k},  // round the ring
                      {Qt::Key_Right, first},
                      {Qt::Key_Left, k},
                      {Qt::Key_Down, first}};
          for (const auto& w : walk) {
            QTest::keyClick(top->focusWidget(), w.key);
            drive.check(w.lands && top->focusWidget() == w.lands && w.lands->font().bold(),
                        "an arrow lands on " + (w.lands ? w.lands->text() : QString("?")));
          }
          QTest::keyClick(top->focusWidget(), Qt::Key_Escape);
          return true;
        },
        okOn("RESTART PROGRAMA"),
    });
    kx::EvalResult r = kx::evaluate("FI_SERVER_DBADRESA_MENI()");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(drive.done());
    QCOMPARE(static_cast<int>(r.status), static_cast<int>(kx::EvalStatus::Ended));
  }

  // The year list: its rows on a model, the active year current, the keys walking it,
  // the two-line tool captions, the status line, and Enter taking the year.
  void yearList() {
    Driver drive({
        [&](QWidget* top) {
          if (!titled(top, "POSLOVNE GODINE")) return false;
          auto* table = top->findChild<QTableView*>();
          drive.check(table && table->model()->rowCount() == 3, "three years");
          if (!table) return true;
          QStringList years;
          for (int r = 0; r < table->model()->rowCount(); ++r)
            years << table->model()->index(r, 0).data().toString();
          drive.check(years == QStringList({"2010", "2005", "2001"}), "years: " + years.join(","));
          drive.check(table->currentIndex().row() == 2, "the active year 2001 is current");
          drive.check(table->model()->headerData(1, Qt::Horizontal).toString() == "Baza podataka  ",
                      "the second heading");
          drive.check(top->focusWidget() == table, "the browse has the focus");
          QLabel* line = labelWithText(top, "Poslovna godina Firme");
          drive.check(line != nullptr, "the status line");
          // Every status the line shows fits it whole, the longest ones too.
          for (const char* status : {"Naziv Firme i Folder u kome je baza podataka",
                                     "Broj fajlova i veličina baze podataka u MB",
                                     "[Enter] Aktiviraj poslovnu godinu kao radnu"})
            drive.check(line && line->fontMetrics().horizontalAdvance(status) + line->indent() <=
                                    line->contentsRect().width(),
                        QString("the status fits: ") + status);
          QStringList tools;
          for (auto* t : top->findChildren<QToolButton*>()) tools << t->text();
          drive.check(tools.contains("Uzmi\nGodinu") && tools.contains("Exit"),
                      "tool captions in two lines: " + tools.join("|"));
          QTest::keyClick(table, Qt::Key_Up);
          drive.check(table->currentIndex().row() == 1, "Up walks to 2005");
          QTest::keyClick(table, Qt::Key_Home);
          drive.check(table->currentIndex().row() == 0, "Home to 2010");
          QTest::keyClick(table, Qt::Key_Down);
          QTest::keyClick(table, Qt::Key_Return);
          return true;
        },
        okOn("Aktivirana je poslovna godina 2005"),
    });
    kx::EvalResult r = kx::evaluate("LISTA_GODINA()");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QCOMPARE(QString::fromStdString(r.value.isChar() ? r.value.str() : "?"), QString("2005"));
  }

  // The directory browser: the frozen icon column, the sort highlight, keys walking and
  // sorting, the title following the cursor, and the button that takes the folder.
  void directoryBrowser() {
    Driver drive({
        [&](QWidget* top) {
          if (!titled(top, "Poslovne godine firme")) return false;
          auto tables = top->findChildren<QTableView*>();
          drive.check(tables.size() == 2, "the grid and its frozen icon column");
          QTableView* grid = nullptr;
          for (auto* t : tables)
            if (t->focusPolicy() != Qt::NoFocus) grid = t;
          if (!grid) return true;
          QAbstractItemModel* m = grid->model();
          QStringList names;
          for (int r = 0; r < m->rowCount(); ++r) names << m->index(r, 1).data().toString();
          drive.check(names == QStringList({".", "..", "2001", "2005", "2010"}),
                      "names: " + names.join(","));
          drive.check(!m->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull(),
                      "file icons");
          drive.check(m->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold(),
                      "the sort column's heading stands out");
          // Every heading is shown whole ("Size of attr." too).
          for (int c = 1; c < m->columnCount(); ++c)
            drive.check(grid->columnWidth(c) >= grid->horizontalHeader()->sectionSizeHint(c),
                        "the heading " + m->headerData(c, Qt::Horizontal).toString() + " fits");
          QTest::keyClick(grid, Qt::Key_Down);
          QTest::keyClick(grid, Qt::Key_Down);
          return true;
        },
        [&](QWidget* top) {
          // The cursor rested on 2001: the title shows the recorded folder.
          if (!titled(top, "FIRMA-01\\2001")) return false;
          QTableView* grid = nullptr;
          for (auto* t : top->findChildren<QTableView*>())
            if (t->focusPolicy() != Qt::NoFocus) grid = t;
          QTest::keyClick(grid, Qt::Key_2, Qt::AltModifier);
          return true;
        },
        [&](QWidget* top) {
          QTableView* grid = nullptr;
          for (auto* t : top->findChildren<QTableView*>())
            if (t->focusPolicy() != Qt::NoFocus) grid = t;
          if (!grid ||
              !grid->model()->headerData(2, Qt::Horizontal, Qt::FontRole).value<QFont>().bold())
            return false;  // not yet shown sorted by size
          drive.check(
              !grid->model()->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold(),
              "the highlight left the name column");
          QTest::keyClick(grid, Qt::Key_Home);
          QTest::keyClick(grid, Qt::Key_Down);
          QTest::keyClick(grid, Qt::Key_Down);
          return true;
        },
        [&](QWidget* top) {
          if (!top->windowTitle().endsWith("2001") && !top->windowTitle().endsWith("2005") &&
              !top->windowTitle().endsWith("2010"))
            return false;
          if (auto* b = buttonIn(top, "Preuzmi naziv foldera")) b->click();
          return true;
        },
    });
    kx::EvalResult r = kx::evaluate("DIRECTORYBROWSER(\"C:\\KARDONEX\\FIRME\\FIRMA-01\")");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(drive.done());
    QVERIFY(r.value.isArray() && r.value.len() == 2);
    QVERIFY(r.value.at(2).isChar() && r.value.at(2).str().size() == 4);
    QCOMPARE(QString::fromStdString(r.value.at(1).str()),
             QString::fromStdString("C:\\KARDONEX\\FIRME\\FIRMA-01\\" + r.value.at(2).str()));
  }

  // The browser opened from the main window and left by Esc, "Exit" and its close
  // control: it goes away each time, the main window takes the keys again with the focus
  // on the pressed button, and closing it still gives the restart notice.
  void cancellingTheBrowserGivesTheMainWindowBack() {
    const QString adopt = "Usvoji Pasivnu Radnu Bazu Podataka";
    auto isMain = [](QWidget* top) { return titled(top, "Fajl server | Baza podataka"); };
    auto press = [&, adopt](QWidget* top) {
      if (!isMain(top)) return false;
      buttonIn(top, adopt)->click();
      return true;
    };
    std::vector<std::pair<QString, std::function<void(QWidget*)>>> leaves = {
        {"Esc",
         [](QWidget* top) {
           for (auto* t : top->findChildren<QTableView*>())
             if (t->focusPolicy() != Qt::NoFocus) QTest::keyClick(t, Qt::Key_Escape);
         }},
        {"Exit", [](QWidget* top) { buttonIn(top, "Exit")->click(); }},
        {"close", [](QWidget* top) { top->close(); }},
    };
    std::deque<Driver::Step> steps;
    QPointer<QWidget> browser;
    Driver* self = nullptr;
    for (const auto& [how, leave] : leaves) {
      steps.push_back(press);
      steps.push_back([&, how = how, leave = leave](QWidget* top) {
        if (!titled(top, "Poslovne godine firme")) return false;
        browser = top;
        leave(top);
        return true;
      });
      steps.push_back([&, how = how, adopt](QWidget* top) {
        if (!isMain(top)) return false;
        self->check(!browser || !browser->isVisible(), how + ": the browser is gone");
        QWidget* focus = top->focusWidget();
        self->check(
            focus && QString(static_cast<QAbstractButton*>(focus)->text()).remove('&') == adopt,
            how + ": the focus on the pressed button");
        return true;
      });
    }
    steps.push_back([](QWidget* top) {
      if (!titled(top, "Fajl server | Baza podataka")) return false;
      top->close();
      return true;
    });
    steps.push_back(okOn("RESTART PROGRAMA"));
    Driver drive(std::move(steps));
    self = &drive;
    kx::EvalResult r = kx::evaluate("FI_SERVER_DBADRESA_MENI()");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(drive.done());
    QCOMPARE(static_cast<int>(r.status), static_cast<int>(kx::EvalStatus::Ended));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // A box without a title takes the title of the window it stands over, or the
  // application's when it stands over none; never the name of the operation.
  void untitledBoxes() {
    QStringList seen;
    auto record = [&](QWidget* top) {
      seen << top->windowTitle();
      if (auto* box = qobject_cast<QMessageBox*>(top))
        box->buttons().first()->click();
      else
        top->close();
      return true;
    };
    kx::ui::Dialog d("Prozor ispod", {0, 0, 30, 5});
    d.add(kx::ui::button("Poruka", {1, 1, 10, 1.2}, [](kx::ui::Dialog&) {
      kx::ui::message("C_GRESKA", "Greška", "", {}, kx::ui::LineSep::LineEnd);
      (void)kx::ui::fileDialog({"", "C:\\", false, false});
    }));
    Driver drive({
        [](QWidget* top) {
          if (!titled(top, "Prozor ispod")) return false;
          buttonIn(top, "Poruka")->click();
          return true;
        },
        [&](QWidget* top) { return qobject_cast<QMessageBox*>(top) && record(top); },
        [&](QWidget* top) { return qobject_cast<QFileDialog*>(top) && record(top); },
        [](QWidget* top) {
          if (!titled(top, "Prozor ispod")) return false;
          top->close();
          return true;
        },
        [&](QWidget* top) { return qobject_cast<QMessageBox*>(top) && record(top); },
    });
    kx::ui::run(d);
    kx::ui::message("C__PORUKA", "Sam", "");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QCOMPARE(seen, QStringList({"Prozor ispod", "Prozor ispod", "KARDONEX"}));
  }

  // Long work shows a progress dialog over the window it stands over, with its count,
  // and it goes when the work is over.
  void progressDialog() {
    kx::ui::Dialog d("Prozor ispod", {0, 0, 30, 5});
    QStringList seen;
    d.add(kx::ui::button("Radi", {1, 1, 10, 1.2}, [&](kx::ui::Dialog& dd) {
      {
        kx::ui::Progress p(
            "Brisanje Godine 2010",
            [](size_t done, size_t total) {
              return "Obrisano datoteka: " + std::to_string(done) + " od " + std::to_string(total);
            },
            40);
        QProgressDialog* shown = ui_->progress();
        seen << (shown && shown->isVisible() ? shown->windowTitle() : "none")
             << (shown ? shown->labelText() : "") << QString::number(shown ? shown->maximum() : -1);
        for (size_t i = 1; i <= 40; ++i) p.step(i);
      }
      seen << (ui_->progress() ? "still there" : "gone");
      dd.end();
    }));
    Driver drive({[](QWidget* top) {
      if (!titled(top, "Prozor ispod")) return false;
      buttonIn(top, "Radi")->click();
      return true;
    }});
    kx::ui::run(d);
    QVERIFY(drive.done());
    QCOMPARE(seen,
             QStringList({"Brisanje Godine 2010", "Obrisano datoteka: 0 od 40", "40", "gone"}));
  }

  // A firm name too long for the firm line is shortened, the year stays in view, and the
  // whole line is the tooltip; the window is as wide as its controls.
  void firmLineKeepsTheYear() {
    const kx::Value keep = kx::rt::peek("DB_naziv");
    kx::rt::set("DB_naziv", kx::Value("PREDUZEĆE ZA PROMET I USLUGE VELIKO IME DOO BEOGRAD"));
    const QString whole = "01 - PREDUZEĆE ZA PROMET I USLUGE VELIKO IME DOO BEOGRAD - 2001";
    Driver drive({
        [&](QWidget* top) {
          if (!titled(top, "Fajl server | Baza podataka")) return false;
          QLabel* firm = nullptr;
          for (auto* l : top->findChildren<QLabel*>())
            if (l->text().startsWith("01 - ")) firm = l;
          drive.check(firm != nullptr, "the firm line: " + labels(top).join(" | "));
          if (firm) {
            drive.check(firm->text().endsWith(" - 2001") && firm->text().contains(QChar(0x2026)),
                        "shortened before the year: " + firm->text());
            drive.check(
                firm->fontMetrics().horizontalAdvance(firm->text()) <= firm->contentsRect().width(),
                "the shortened line fits its place");
            drive.check(firm->toolTip() == whole, "the whole line as its tooltip");
          }
          // As wide as its controls: the rightmost one ends at the right margin, whatever
          // the title, so no empty band stands beside them.
          int right = 0;
          for (auto* w : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isWindow() && w->isVisible())
              right = std::max(right, w->geometry().right() + 1);
          drive.check(
              right > 0 && top->width() - right <= 12,
              QString("the rightmost control ends at %1 of %2").arg(right).arg(top->width()));
          QTest::keyClick(top->focusWidget(), Qt::Key_Escape);
          return true;
        },
        okOn("RESTART PROGRAMA"),
    });
    kx::evaluate("FI_SERVER_DBADRESA_MENI()");
    kx::rt::set("DB_naziv", keep);
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(drive.done());
  }

  // The file-open dialog starts in the folder it is given and answers with the Windows
  // path of the file taken; cancelled, or a file outside the machine root, it gives none.
  void fileOpenDialog() {
    const std::string folder = host("KARDONEX/FIRME/FIRMA-01/2005");
    {
      QFile f(QString::fromStdString(folder + "/ROBA.DBF"));
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QTemporaryDir outside;
    {
      QFile f(outside.path() + "/TUDJE.DBF");
      QVERIFY(f.open(QIODevice::WriteOnly));
    }
    struct Case {
      QString pick;  // the file to take; empty to cancel
      std::optional<std::string> got;
    } cases[] = {
        {QString::fromStdString(folder + "/ROBA.DBF"),
         "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005\\ROBA.DBF"},
        {"", std::nullopt},
        {outside.path() + "/TUDJE.DBF", std::nullopt},
    };
    for (const auto& c : cases) {
      QString startedIn;
      Driver drive({[&](QWidget* top) {
        auto* box = qobject_cast<QFileDialog*>(top);
        if (!box) return false;
        startedIn = box->directory().absolutePath();
        if (c.pick.isEmpty()) {
          box->reject();
        } else {
          box->selectFile(c.pick);
          static_cast<QDialog*>(box)->accept();  // as the Open button does
        }
        return true;
      }});
      auto got =
          kx::ui::fileDialog({"Izbor tabele", "C:\\KARDONEX\\FIRME\\FIRMA-01\\2005", false, false});
      QVERIFY(drive.done());
      QCOMPARE(startedIn, QDir(QString::fromStdString(folder)).absolutePath());
      QCOMPARE(got, c.got);
    }
  }

  // Resizing the directory browser: the grid takes the new size less the button strip,
  // and the buttons stay 6 pixels above the bottom edge.
  void browserResize() {
    QTableView* grid = nullptr;
    Driver drive({
        [&](QWidget* top) {
          if (!titled(top, "Poslovne godine firme")) return false;
          top->resize(640, 520);
          return true;
        },
        [&](QWidget* top) {
          for (auto* t : top->findChildren<QTableView*>())
            if (t->focusPolicy() != Qt::NoFocus) grid = t;
          if (!grid || grid->height() != 520 - 40) return false;  // not yet laid out anew
          drive.check(grid->width() == 640, "the grid as wide as the window");
          QAbstractButton* exit = buttonIn(top, "Exit");
          drive.check(exit && exit->geometry().bottom() == 520 - 6 - 1,
                      "the buttons 6 pixels above the bottom edge");
          drive.check(exit && exit->x() == 296, "the buttons keep their places");
          exit->click();
          return true;
        },
    });
    kx::EvalResult r = kx::evaluate("DIRECTORYBROWSER(\"C:\\KARDONEX\\FIRME\\FIRMA-01\")");
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(drive.done());
    QVERIFY(grid != nullptr);
    QCOMPARE(QString::fromStdString(r.value.at(1).str()), QString());
  }

  // Each kind of box with its own icon, the very pixmap the style's look-up gives it,
  // with no icon theme and with the bare fallback one.
  void boxIcons() {
    struct Case {
      const char* op;
      QMessageBox::Icon icon;
      QStyle::StandardPixmap standard;
    } cases[] = {{"C__GRESKA", QMessageBox::Critical, QStyle::SP_MessageBoxCritical},
                 {"ALERTBOX", QMessageBox::Warning, QStyle::SP_MessageBoxWarning},
                 {"C__PORUKA", QMessageBox::Information, QStyle::SP_MessageBoxInformation}};
    for (const char* theme : {"", "hicolor"})
      for (const auto& c : cases) {
        QIcon::setThemeName(theme);
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QImage picture;
        Driver drive({[&](QWidget* top) {
          auto* box = qobject_cast<QMessageBox*>(top);
          if (!box) return false;
          shown = box->icon();
          picture = box->iconPixmap().toImage();
          box->buttons().first()->click();
          return true;
        }});
        kx::ui::message(c.op, "RESTART PROGRAMA", "RESTART");
        QStyle* style = QApplication::style();
        const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
        const QImage looked = style->standardIcon(c.standard).pixmap(size).toImage();
        QIcon::setThemeName("");
        QVERIFY2(drive.done(), c.op);
        QCOMPARE(shown, c.icon);
        QVERIFY2(!picture.isNull(), theme);
        QCOMPARE(picture, looked);
      }
  }

  // A dialog's frame drawn pixel for pixel as the style's own group box, with a title
  // and without, though its border picture is read without the image plugins.
  void frameLooksAsTheStyleDrawsIt() {
    for (const char* title : {"", "KARDONEX - Firma 01"}) {
      QGroupBox plain;
      kx::ui::qt::FrameBox frame(nullptr);
      for (QGroupBox* g : {&plain, static_cast<QGroupBox*>(&frame)}) {
        g->setTitle(title);
        g->setFont(kx::ui::qt::dialogFont());
        g->resize(280, 80);
      }
      QCOMPARE(frame.grab().toImage(), plain.grab().toImage());
    }
  }

  // Bitmaps read as Qt reads them, though without its image plugins: rows bottom-up and
  // top-down, widths that pad their rows, the shipped pictures; what is not read here
  // (a palette, a file cut short, no bitmap at all) is Qt's to read or to refuse.
  void bitmaps() {
    QTemporaryDir dir;
    auto bmp24 = [](int w, int h, bool topDown) {
      const int stride = (w * 3 + 3) / 4 * 4;
      QByteArray out(54 + stride * h, '\0');
      auto put = [&](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
      };
      out[0] = 'B';
      out[1] = 'M';
      put(2, static_cast<quint32>(out.size()), 4);
      put(10, 54, 4);
      put(14, 40, 4);
      put(18, static_cast<quint32>(w), 4);
      put(22, static_cast<quint32>(topDown ? -h : h), 4);
      put(26, 1, 2);
      put(28, 24, 2);
      put(38, 2835, 4);
      put(42, 2835, 4);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            out[54 + y * stride + x * 3 + c] = static_cast<char>(40 * y + 20 * x + 70 * c);
      return out;
    };
    QImage indexed(6, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(200, 0, 0), qRgb(0, 90, 200)});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 6; ++x) indexed.setPixel(x, y, (x + y) % 2);
    QByteArray paletted;
    QBuffer buffer(&paletted);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(indexed.save(&buffer, "BMP"));
    auto shipped = [](int number) {
      QFile f(QString::fromStdString(kx::ui::resourceFile("KOVRA.DLL", number)));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    struct Case {
      const char* name;
      QByteArray bytes;
      bool readable;  // false: as much as Qt makes of it
    } cases[] = {
        {"even", bmp24(4, 3, false), true},
        {"padded", bmp24(5, 2, false), true},
        {"top-down", bmp24(3, 4, true), true},
        {"paletted", paletted, true},
        {"cut short", bmp24(5, 2, false).left(60), false},
        {"no bitmap", "BM not a bitmap at all", false},
        {"11011", shipped(11011), true},
        {"11000", shipped(11000), true},
    };
    for (const auto& c : cases) {
      const QString file = dir.filePath(QString(c.name) + ".bmp");
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
      f.close();
      const QImage got = kx::ui::qt::bitmapImage(file);
      const QImage qt = QImage::fromData(c.bytes, "BMP");
      QCOMPARE(got.isNull(), qt.isNull());
      QCOMPARE(got.size(), qt.size());
      if (!c.readable) continue;  // Qt fills what a short file lacks as it may
      QVERIFY2(!got.isNull(), c.name);
      QCOMPARE(got.convertToFormat(QImage::Format_RGB32), qt.convertToFormat(QImage::Format_RGB32));
      QCOMPARE(got.dotsPerMeterX(), qt.dotsPerMeterX());
    }
    QCOMPARE(kx::ui::qt::bitmapImage(dir.filePath("missing.bmp")).isNull(), true);
  }

  // Questions and inputs answer as clicked and typed; a hidden input hides its text.
  void boxes() {
    Driver drive({
        [&](QWidget* top) {
          auto* box = qobject_cast<QMessageBox*>(top);
          if (!box) return false;
          drive.check(box->text() == "Prvi red\nDrugi red", "lines split at ;");
          buttonIn(top, "Da")->click();
          return true;
        },
        [&](QWidget* top) {
          auto* edit = top->findChild<QLineEdit*>();
          if (!edit) return false;
          drive.check(edit->echoMode() == QLineEdit::Password, "a hidden input");
          drive.check(edit->maxLength() == 6, "at most six characters");
          QTest::keyClicks(edit, "tajna123");
          QTest::keyClick(edit, Qt::Key_Return);
          return true;
        },
    });
    QVERIFY(kx::ui::question("C__NEDA", "Prvi red;Drugi red", "Pitanje"));
    auto code = kx::ui::input("C__SIFRA", "Šifra", "Šifra:", "", 6, true);
    QVERIFY2(drive.failures.isEmpty(), qPrintable(drive.failures.join("\n")));
    QVERIFY(code.has_value());
    QCOMPARE(QString::fromStdString(*code), QString("tajna1"));
  }

  // A failure thrown by a button's action leaves the modal loops and reaches the caller;
  // a dialog run afterwards works as before. The window's close control ends a dialog.
  void failureLeavesTheLoops() {
    kx::ui::Dialog outer("Spolja", {0, 0, 20, 4});
    outer.add(kx::ui::button("Unutra", {1, 1, 10, 1.2}, [](kx::ui::Dialog&) {
      kx::ui::Dialog inner("Unutra", {0, 0, 20, 4});
      inner.add(kx::ui::button("Pukni", {1, 1, 10, 1.2},
                               [](kx::ui::Dialog&) { throw std::runtime_error("kraj"); }));
      kx::ui::run(inner);
    }));
    Driver drive({
        [](QWidget* top) {
          if (!titled(top, "Spolja")) return false;
          buttonIn(top, "Unutra")->click();
          return true;
        },
        [](QWidget* top) {
          if (!titled(top, "Unutra")) return false;
          buttonIn(top, "Pukni")->click();
          return true;
        },
    });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, kx::ui::run(outer));
    QVERIFY(drive.done());
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    kx::ui::Dialog again("Opet", {0, 0, 20, 4});
    std::string typed;
    again.add(kx::ui::entry(kx::ui::bind(typed), {1, 1, 10, 1}, 10, 10));
    Driver close({[](QWidget* top) {
      if (!titled(top, "Opet")) return false;
      QTest::keyClicks(top->focusWidget(), "abc");
      top->close();
      return true;
    }});
    kx::ui::run(again);
    QVERIFY(close.done());
    QCOMPARE(QString::fromStdString(typed), QString("abc"));
  }

  // With a snapshot folder every window shown is saved once, as a readable PNG of its size.
  void snapshots() {
    QTemporaryDir dir;
    auto b = std::make_unique<QtUi>(kx::ui::qt::Options{dir.path().toStdString(), ""});
    QtUi* snap = b.get();
    kx::ui::useBackend(std::move(b));
    kx::ui::Dialog d("Slika prozora", {0, 0, 30, 5});
    d.add(kx::ui::display("Red teksta", {1, 1, 28, 1}));
    d.add(kx::ui::button("OK", {3, 10, 10, 1.2}, [](kx::ui::Dialog& dd) { dd.end(); }));
    QSize shown;
    Driver drive({[&](QWidget* top) {
                    if (!titled(top, "Slika prozora")) return false;
                    shown = top->size();
                    d.refresh();  // a refresh is the same window, not a new picture
                    buttonIn(top, "OK")->click();
                    return true;
                  },
                  okOn("Gotovo")});
    kx::ui::run(d);
    kx::ui::message("C__PORUKA", "Gotovo", "Kraj");
    (void)snap;
    QStringList files = QDir(dir.path()).entryList({"*.png"}, QDir::Files, QDir::Name);
    QCOMPARE(files, QStringList({"001-Slika_prozora.png", "002-Kraj.png"}));
    QImage img(dir.path() + "/" + files[0]);
    QVERIFY(!img.isNull());
    QCOMPARE(img.size(), shown);
    auto back = std::make_unique<QtUi>();
    ui_ = back.get();
    kx::ui::useBackend(std::move(back));
  }
};

QTEST_MAIN(QtUiTest)
#include "qt_ui_test.moc"
