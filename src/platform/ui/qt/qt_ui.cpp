// The desktop backend's boxes, entries, notices and the file-open dialog, its modal
// loops, and the player that acts out answers as the user's clicks and keys.
#include "platform/ui/qt/qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <iostream>
#include <stdexcept>

#include "platform/fs/fs.h"
#include "platform/ui/qt/qt_views.h"
#include "platform/ui/transcript.h"
#include "runtime/text.h"

namespace kx::ui::qt {
namespace {

// QApplication keeps references to these for as long as it lives, so they must be static and not
// locals of the constructor.
int argc = 1;
char appName[] = "kardonex";
char* argv[] = {appName, nullptr};

QMessageBox::Icon iconOf(const Request& r) {
  const std::string op = txt::upper(r.op);
  // The kind of request is tested before its name: a question keeps the question mark even when
  // its op contains GRESK.
  if (r.ask == Ask::Question) return QMessageBox::Question;
  if (op.find("GRESK") != std::string::npos || op == "TON_GRESKE") return QMessageBox::Critical;
  if (op == "ALERTBOX") return QMessageBox::Warning;
  return QMessageBox::Information;
}

// The bare fallback icon theme holds applications' own icons, not the stock icons of a
// box, which come with a desktop's theme: a search there finds nothing and costs more than
// the rest of the box. The style then gives its own pixmap at once, the one such a search
// ends with; a desktop's theme is searched as ever.
void setBoxIcon(QMessageBox& box, QMessageBox::Icon icon) {
  const bool bare = QIcon::themeName() == QLatin1String("hicolor");
  // The flag belongs to the whole application, so its former value is read first and put back as
  // soon as the icon is set.
  const bool aware = QGuiApplication::desktopSettingsAware();
  if (bare) QGuiApplication::setDesktopSettingsAware(false);
  box.setIcon(icon);
  if (bare) QGuiApplication::setDesktopSettingsAware(aware);
}

QString textOf(const Request& r) {
  // A text of nothing but blanks gives an empty string, which lets showInput leave out its prompt
  // label.
  return qs(txt::alltrim(r.text)).isEmpty() ? QString() : [&] {
    QStringList lines;
    for (const auto& l : r.lines()) lines << qs(l);
    return lines.join('\n');
  }();
}

// The machine root's Windows form of a host path: ROOT/drives/c/x is C:\x, ROOT/unc/s/h/x
// is \\S\H\x; empty for a path outside the root.
std::string windowsPath(const QString& host) {
  const QString root = QDir(qs(fs::root())).absolutePath();
  // The path is cleaned before the comparison, so that ".." steps cannot make a path outside the
  // root look like one inside. The slash added to the root below keeps a sibling such as ROOT2
  // from matching.
  QString p = QDir::cleanPath(QFileInfo(host).absoluteFilePath());
  if (!p.startsWith(root + "/")) return "";
  QStringList parts = p.mid(root.size() + 1).split('/', Qt::SkipEmptyParts);
  if (parts.size() >= 2 && parts[0] == "drives" && parts[1].size() == 1) {
    QString out = parts[1].toUpper() + ":";
    for (int i = 2; i < parts.size(); ++i) out += "\\" + parts[i];
    // A bare drive needs its backslash: drives/c is "C:\", while drives/c/x has got one from the
    // loop.
    if (parts.size() == 2) out += "\\";
    return ss(out);
  }
  // Both server and share are needed. Those two are put in capitals; the rest of the path keeps
  // its case.
  if (parts.size() >= 3 && parts[0] == "unc") {
    QString out = "\\\\" + parts[1].toUpper() + "\\" + parts[2].toUpper();
    for (int i = 3; i < parts.size(); ++i) out += "\\" + parts[i];
    return ss(out);
  }
  return "";
}

}  // namespace

QtUi::QtUi(Options options) : options_(std::move(options)) {
  // An application object that already exists is used and stays its maker's; ownApp_ is set only
  // when one is made here, and the destructor goes by it.
  app_ = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app_) {
    app_ = new QApplication(argc, argv);
    ownApp_ = true;
  }
  // One look on every desktop, so that the windows match their layouts everywhere.
  if (QStyle* s = QStyleFactory::create("Fusion")) QApplication::setStyle(s);
  QApplication::setFont(dialogFont());
  setSnapshotFolder(options_.snapshotDir);
  if (!options_.playFile.empty()) {
    play_.open(options_.playFile);
    if (!play_)
      throw std::runtime_error("the answers file " + options_.playFile + " cannot be read");
  }
}

QtUi::~QtUi() {
  // The program's own backend goes when the process ends, after Qt's own globals:
  // its windows and the application object are left to the end of the process then.
  if (ownApp_) {
    (void)notice_.release();
    (void)progress_.release();
  }
}

DialogView* QtUi::viewOf(const Dialog& d) const {
  auto it = dialogs_.find(&d);
  return it == dialogs_.end() ? nullptr : it->second;
}

WindowView* QtUi::viewOf(const Window& w) const {
  auto it = windows_.find(&w);
  // The stored QPointer turns null when the view is deleted elsewhere, so null means either that
  // the window was not shown or that its view is gone.
  return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* QtUi::notice() const { return notice_.get(); }

QWidget* QtUi::top() const { return stack_.empty() ? nullptr : stack_.back(); }

std::string QtUi::titleOver(const std::string& title, const QWidget* over) {
  // The request's own title comes first, then that of the window underneath, then the
  // application's. Blanks count as no title.
  if (!txt::alltrim(title).empty()) return title;
  if (over && !over->windowTitle().trimmed().isEmpty()) return ss(over->windowTitle());
  return kApplicationTitle;
}

std::string QtUi::titleFor(const std::string& title) const { return titleOver(title, top()); }

void QtUi::fail(std::exception_ptr e) {
  // The first failure is kept and later ones are dropped. It is stored because an exception must
  // not pass through Qt's event handling; waitFor throws it again once its loop has returned.
  if (!pending_) pending_ = std::move(e);
  quitLoop();
}

void QtUi::quitLoop() {
  // Only the innermost loop is stopped. An outer one tests its own condition when control gets
  // back to it.
  if (!loops_.empty()) loops_.back()->quit();
}

// Runs events until done() holds or a failure is stored. The condition is tested before the first
// exec, so a dialog that has already ended does not wait, and again after each quit, so a quit
// meant for something else only starts the loop anew. Whoever makes done() true must also call
// quitLoop, or the wait sleeps on.
void QtUi::waitFor(const std::function<bool()>& done) {
  QEventLoop l;
  loops_.push_back(&l);
  // loops_ holds the address of a local, so it must be taken out on the throwing path below as
  // well.
  struct Pop {
    std::vector<QEventLoop*>& v;
    ~Pop() { v.pop_back(); }
  } pop{loops_};
  while (!done() && !pending_) l.exec();
  if (pending_) {
    std::exception_ptr e = std::move(pending_);
    // Cleared before the throw, so that the same failure is not raised twice and later waits can
    // run.
    pending_ = nullptr;
    std::rethrow_exception(e);
  }
}

std::optional<Answer> QtUi::nextAnswer() {
  std::string l;
  while (std::getline(play_, l)) {
    std::string t = txt::alltrim(l);
    if (t.empty() || t[0] == '#') continue;
    // The line goes on as it was read, not trimmed; the trimmed copy serves only to skip blank
    // lines and "#" comments.
    return parseAnswer(l);
  }
  return std::nullopt;
}

void QtUi::notUnderstood(const Answer& a) {
  // A text answer is reported without its content, so that what was to be typed, perhaps into a
  // hidden entry, does not reach the error output.
  std::cerr << "kardonex: (answer not understood: "
            << (a.kind == Answer::Text ? std::string("text ...") : a.raw) << ")\n";
}

Event QtUi::nextEvent(Window& w) {
  // The view is made at the window's first wait and kept in windows_ for the following ones, until
  // gone() removes it. On stack_ it stands only during the wait itself.
  QPointer<WindowView>& v = windows_[&w];
  if (!v) v = new WindowView(*this, top());
  WindowView* view = v.data();
  stack_.push_back(view);
  struct Pop {
    std::vector<QWidget*>& v;
    ~Pop() { v.pop_back(); }
  } pop{stack_};
  return view->wait(w);
}

void QtUi::gone(const Window& w) {
  auto it = windows_.find(&w);
  if (it == windows_.end()) return;
  QPointer<WindowView> view = it->second;
  // The entry goes before the view is deleted, so viewOf cannot hand out a view that is being
  // destroyed. The copy taken above keeps track of the widget meanwhile.
  windows_.erase(it);
  if (!view) return;
  view->hide();
  delete view.data();
  // The window below takes the keys again; its own focus is set by its next sync.
  if (QWidget* t = top()) {
    t->activateWindow();
    t->raise();
  }
}

void QtUi::run(Dialog& d) {
  auto view = std::make_unique<DialogView>(*this, d, top());
  // Registered before the first sync, so that a refreshed() call made during it already finds the
  // view.
  dialogs_[&d] = view.get();
  stack_.push_back(view.get());
  struct Pop {
    QtUi& ui;
    Dialog& d;
    // Being declared after the view, this runs before the view is deleted, also when waitFor
    // throws: neither dialogs_ nor stack_ is left with a dead pointer.
    ~Pop() {
      ui.dialogs_.erase(&d);
      ui.stack_.pop_back();
    }
  } pop{*this, d};
  view->sync();
  view->show();
  view->activateWindow();
  view->sync();
  snapshot(*view, ss(view->windowTitle()));
  DialogView* v = view.get();
  std::function<void()> step;
  // Plays one answer per turn of the event loop, so that Qt handles what the last one set off
  // before the next is read. The function refers to itself and to locals of run, which is sound
  // because run stays in waitFor while it is used; the timers are tied to the view and go with it.
  step = [this, v, &d, &step] {
    if (d.ended() || failed()) return;
    auto a = nextAnswer();
    if (!a) {
      // With nothing left to answer it, the dialog is closed; one that refuses ends here.
      try {
        d.close();
        if (!d.ended()) d.end();
      } catch (...) {
        // Thrown inside a timer call, so it is stored for waitFor instead of being let through Qt.
        fail(std::current_exception());
        return;
      }
      // waitFor looks at d.ended() only when its loop returns, so the loop must be stopped here.
      quitLoop();
      return;
    }
    // Answers come from one stream shared by dialogs and boxes: a box opened while this one is
    // played takes the next lines for itself, so the file must list them in that order. A line not
    // understood is reported and passed over.
    if (!v->play(*a)) notUnderstood(*a);
    if (!d.ended() && !failed()) QTimer::singleShot(0, v, step);
  };
  if (playing()) QTimer::singleShot(0, v, step);
  waitFor([&d] { return d.ended(); });
  view->hide();
}

void QtUi::refreshed(Dialog& d) {
  // A dialog that is not running has no view, and the call does nothing.
  if (DialogView* v = viewOf(d)) v->sync();
}

void QtUi::clearTypeahead() {
  // Keys typed while a box was up are still queued for the window below: drop them.
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
}

// Shows a box and waits for it to finish. When answers are played, "answer" acts on the box and
// returns a reply, or nothing if the line does not fit; "result" reads the outcome from the box.
// An empty "answer" means there is nothing to choose.
Reply QtUi::execDialog(QDialog& box, const std::string& title,
                       const std::function<std::optional<Reply>(const Answer&)>& answer,
                       const std::function<Reply()>& result) {
  stack_.push_back(&box);
  struct Pop {
    std::vector<QWidget*>& v;
    ~Pop() { v.pop_back(); }
  } pop{stack_};
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.activateWindow();
  // The layout is settled by hand because no event loop has run yet and the snapshot would
  // otherwise catch unplaced widgets.
  if (box.layout()) box.layout()->activate();
  snapshot(box, title);
  bool done = false;
  std::optional<Reply> played;
  // Accepting, rejecting and closing a dialog all end in finished, so this one signal is enough to
  // stop the wait.
  QObject::connect(&box, &QDialog::finished, &box, [this, &done] {
    done = true;
    quitLoop();
  });
  std::function<void()> step;
  step = [&] {
    if (done) return;
    if (!answer) {  // nothing to choose: the box has been seen
      box.accept();
      return;
    }
    // Lines that do not fit are used up here in one go until one does. The fitting answer closes
    // the box within the call, so done may already be set when played is stored; waitFor looks at
    // it only after this function has returned.
    while (auto a = nextAnswer()) {
      if (auto r = answer(*a)) {
        played = r;
        return;
      }
      notUnderstood(*a);
    }
    played = Reply{};  // no answer: the default
    box.reject();
  };
  if (playing()) QTimer::singleShot(0, &box, step);
  waitFor([&done] { return done; });
  box.hide();
  // Only a reply not marked as answered is returned as it stands. Otherwise the played reply
  // merely shows that the box was acted on, and the value is read from the box as it would be for
  // a user.
  if (played && !played->answered) return *played;
  return result();
}

Reply QtUi::showBox(const Request& r) {
  QMessageBox box(top());
  box.setWindowTitle(qs(titleFor(r.title)));
  box.setText(textOf(r));
  setBoxIcon(box, iconOf(r));
  // The position in this list carries the meaning: for a question 0 is yes and 1 is no, for a
  // choice the index plus one is the reply's number.
  std::vector<QAbstractButton*> buttons;
  if (r.ask == Ask::Question) {
    buttons.push_back(box.addButton("&Da", QMessageBox::YesRole));
    buttons.push_back(box.addButton("&Ne", QMessageBox::NoRole));
    // No is both the escape and the default button, so neither Esc nor a hasty Enter can confirm.
    box.setEscapeButton(buttons[1]);
    box.setDefaultButton(static_cast<QPushButton*>(buttons[1]));
  } else if (r.ask == Ask::Choice) {
    for (const auto& b : r.buttons)
      buttons.push_back(box.addButton(captionText(b), QMessageBox::ActionRole));
    // Esc and the window's close button count as the first button and come back as Button(1).
    if (!buttons.empty()) box.setEscapeButton(buttons[0]);
  } else {
    buttons.push_back(box.addButton("OK", QMessageBox::AcceptRole));
    box.setEscapeButton(buttons[0]);
  }
  // Stays empty for plain messages, which execDialog then accepts without using up a line of the
  // answers.
  std::function<std::optional<Reply>(const Answer&)> answer;
  if (r.ask == Ask::Question)
    answer = [&](const Answer& a) -> std::optional<Reply> {
      if (a.kind != Answer::Yes && a.kind != Answer::No) return std::nullopt;
      buttons[a.kind == Answer::Yes ? 0 : 1]->click();
      return a.kind == Answer::Yes ? Reply::Yes() : Reply::No();
    };
  if (r.ask == Ask::Choice)
    answer = [&](const Answer& a) -> std::optional<Reply> {
      // Numbers start at 1, and 0 stands for no match. A fraction such as 2.5 leaves it at 0 and
      // is turned down by the range test below.
      int n = 0;
      if (a.kind == Answer::Number && a.number == static_cast<int>(a.number))
        n = static_cast<int>(a.number);
      if (a.kind == Answer::Press)
        for (size_t i = 0; i < r.buttons.size(); ++i)
          if (withoutMarks(txt::alltrim(r.buttons[i])) == withoutMarks(txt::alltrim(a.arg)))
            n = static_cast<int>(i) + 1;
      if (n < 1 || n > static_cast<int>(buttons.size())) return std::nullopt;
      buttons[static_cast<size_t>(n) - 1]->click();
      return Reply::Button(n);
    };
  return execDialog(box, titleFor(r.title), answer, [&]() -> Reply {
    // Null when the box was closed without a button; a question then counts as no and a choice as
    // cancelled.
    QAbstractButton* clicked = box.clickedButton();
    if (r.ask == Ask::Question) {
      if (!clicked) return Reply::No();
      return clicked == buttons[0] ? Reply::Yes() : Reply::No();
    }
    if (r.ask == Ask::Choice) {
      for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return Reply::Button(static_cast<int>(i) + 1);
      return Reply::Cancel();
    }
    return {};
  });
}

Reply QtUi::showInput(const Request& r) {
  QDialog box(top());
  box.setWindowTitle(qs(titleFor(r.title)));
  auto* lay = new QVBoxLayout(&box);
  // A number entry shows no prompt, only its title and field.
  const QString prompt = r.ask == Ask::Number ? QString() : textOf(r);
  if (!prompt.isEmpty()) lay->addWidget(new QLabel(prompt, &box));
  auto* edit = new QLineEdit(qs(r.initial), &box);
  if (r.hidden) edit->setEchoMode(QLineEdit::Password);
  if (r.ask == Ask::Number) {
    // With maxLen 4 the pattern is [0-9]{0,4}, without a limit [0-9]*. Both accept an empty field.
    const QString digits = r.maxLen > 0 ? QString("{0,%1}").arg(r.maxLen) : QString("*");
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]" + digits), edit));
  } else if (r.maxLen > 0) {
    edit->setMaxLength(r.maxLen);
  }
  // The field is 20 to 60 average characters wide: maxLen 0 or 8 gives 20, 100 gives 60.
  edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * std::clamp(r.maxLen, 20, 60));
  lay->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  buttons->button(QDialogButtonBox::Cancel)->setText("Odustani");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  lay->addWidget(buttons);
  edit->setFocus();
  auto answer = [&](const Answer& a) -> std::optional<Reply> {
    if (a.kind == Answer::Key && sameKey(a.arg, "Enter")) {
      box.accept();
      return std::optional<Reply>(Reply::Text(ss(edit->text())));
    }
    if ((a.kind == Answer::Key && sameKey(a.arg, "Esc")) || a.kind == Answer::Close) {
      box.reject();
      return std::optional<Reply>(Reply::Cancel());
    }
    if (r.ask != Ask::Number && a.kind == Answer::Text) {
      // The field applies its own limit: with maxLen 4, "abcdef" is kept as "abcd", just as if
      // typed.
      edit->setText(qs(a.arg));
      box.accept();
      return std::optional<Reply>(Reply::Text(a.arg));
    }
    if (r.ask == Ask::Number && a.kind == Answer::Number) {
      edit->setText(qs(a.raw));
      // setText goes past the validator, so the check is made here. With maxLen 4, "12345" is
      // refused and the initial value put back, so that a later Enter does not accept the refused
      // digits.
      if (!edit->hasAcceptableInput()) {
        edit->setText(qs(r.initial));
        return std::nullopt;
      }
      box.accept();
      return std::optional<Reply>(Reply::Number(a.number));
    }
    return std::nullopt;
  };
  return execDialog(box, titleFor(r.title), answer, [&]() -> Reply {
    if (box.result() != QDialog::Accepted) return Reply::Cancel();
    Reply out = Reply::Text(ss(edit->text()));
    // The typed text is also given as a number, so the caller can read either from the same reply.
    out.number = txt::val(out.text);
    return out;
  });
}

Reply QtUi::showFileDialog(const Request& r) {
  QFileDialog box(top(), qs(titleFor(r.title)));
  // Qt's own dialog is made of widgets, so snapshot can grab it and it follows the common style; a
  // native one would do neither.
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setFileMode(QFileDialog::ExistingFile);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  for (const Value& e : r.extras)
    if (e.isChar() && e.str() == "read-only") box.setOption(QFileDialog::ReadOnly);
  // The start is a Windows path: a folder to open in, or a file to preselect.
  if (auto host = fs::toHost(r.initial)) {
    QFileInfo info(qs(*host));
    if (info.isDir())
      box.setDirectory(info.absoluteFilePath());
    else {
      box.setDirectory(info.absolutePath());
      // A start file that does not exist still opens its folder, with nothing selected.
      if (info.exists()) box.selectFile(info.absoluteFilePath());
    }
  }
  // Played answers reject the box instead of selecting a file, because accepting would make Qt
  // check the selection. The path in the reply is the one from the answer, and Enter returns the
  // initial path unchanged.
  auto answer = [&](const Answer& a) -> std::optional<Reply> {
    if (a.kind == Answer::Key && sameKey(a.arg, "Enter")) {
      box.reject();
      return std::optional<Reply>(Reply::Text(r.initial));
    }
    if ((a.kind == Answer::Key && sameKey(a.arg, "Esc")) || a.kind == Answer::Close) {
      box.reject();
      return std::optional<Reply>(Reply::Cancel());
    }
    if (a.kind == Answer::Text) {
      box.reject();
      return std::optional<Reply>(Reply::Text(a.arg));
    }
    return std::nullopt;
  };
  // A played answer decides by itself; the window's own choice is read below.
  std::optional<Reply> played;
  Reply got = execDialog(
      box, titleFor(r.title),
      [&](const Answer& a) {
        // Kept here because execDialog takes its value from the result function, where a box
        // closed by reject would otherwise read as cancelled.
        played = answer(a);
        return played;
      },
      [&]() -> Reply {
        if (played) return *played;
        if (box.result() != QDialog::Accepted || box.selectedFiles().isEmpty())
          return Reply::Cancel();
        const std::string win = windowsPath(box.selectedFiles().first());
        // A file outside the machine root has no Windows path to give.
        if (win.empty()) return Reply::Cancel();
        return Reply::Text(win);
      });
  return got;
}

Reply QtUi::ask(const Request& r) {
  // Once a failure is stored no further window is opened; the caller gets an empty reply and can
  // unwind to the wait that throws it.
  if (failed()) return {};
  switch (r.ask) {
    case Ask::Message:
    case Ask::Confirm:
    case Ask::SystemBox:
    case Ask::Question:
    case Ask::Choice:
      return showBox(r);
    case Ask::Viewer: {
      QDialog box(top());
      box.setWindowTitle(qs(titleFor(r.title)));
      auto* lay = new QVBoxLayout(&box);
      auto* text = new QPlainTextEdit(&box);
      text->setReadOnly(true);
      text->setPlainText(textOf(r));
      QFont mono("Monospace");
      mono.setStyleHint(QFont::TypeWriter);
      text->setFont(mono);
      const QFontMetrics fm(mono);
      int widest = 40;
      for (const auto& l : r.lines()) widest = std::max(widest, static_cast<int>(txt::len(l)));
      // Room for the widest line plus 4 and for the lines plus 2, within limits: three lines of at
      // most 25 characters give 44 columns, since widest starts at 40, and 6 rows.
      text->setMinimumSize(
          fm.averageCharWidth() * std::min(widest + 4, 100),
          fm.lineSpacing() * std::clamp(static_cast<int>(r.lines().size()) + 2, 6, 30));
      lay->addWidget(text);
      auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
      QObject::connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
      lay->addWidget(ok);
      return execDialog(box, titleFor(r.title), {}, [] { return Reply{}; });
    }
    case Ask::Input:
    case Ask::Number:
      // The file dialog arrives as an ordinary entry request and is told apart only by its op.
      if (r.op == "FILEDIALOG") return showFileDialog(r);
      return showInput(r);
    case Ask::Notice: {
      // The label is made once and then only hidden and shown again. It is not put on stack_, and
      // ask returns while it is still up, so it does not become the parent of later boxes.
      if (!notice_) {
        notice_ = std::make_unique<QLabel>(
            nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        auto* l = static_cast<QLabel*>(notice_.get());
        l->setFrameStyle(QFrame::Box | QFrame::Plain);
        l->setMargin(12);
        l->setAlignment(Qt::AlignCenter);
      }
      auto* l = static_cast<QLabel*>(notice_.get());
      l->setText(textOf(r));
      l->adjustSize();
      if (QWidget* t = top()) l->move(t->geometry().center() - l->rect().center());
      // Read before show(), so a notice is saved when it appears and not at each change of its
      // text.
      const bool first = !l->isVisible();
      l->show();
      l->repaint();
      // The caller goes on working without an event loop, so the label must be drawn now. User
      // input is left in the queue, so that a click cannot start other code in the middle of that
      // work.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (first) snapshot(*l, titleFor(r.title));
      return {};
    }
    case Ask::NoticeEnd:
      if (notice_) notice_->hide();
      return {};
    case Ask::Progress: {
      // Unlike the notice, the progress window is made anew for each piece of work, since
      // ProgressEnd deletes it; its parent is thus the window on top at that time.
      const bool first = !progress_;
      if (first) {
        progress_ = std::make_unique<QProgressDialog>(top());
        progress_->setWindowModality(Qt::ApplicationModal);
        progress_->setCancelButton(nullptr);  // a removal half done helps nobody
        progress_->setMinimumDuration(0);     // the layer has waited already where it should
        // Without these two Qt would hide and reset the window on reaching the total; it has to
        // stay until ProgressEnd.
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumWidth(360);
      }
      progress_->setWindowTitle(qs(titleFor(r.title)));
      progress_->setLabelText(textOf(r));
      // Without a total the bar only shows that the work goes on.
      const int total = static_cast<int>(std::min<size_t>(r.total, 1u << 30));
      progress_->setRange(0, total);
      if (total > 0) progress_->setValue(static_cast<int>(std::min(r.done, r.total)));
      progress_->show();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (first) snapshot(*progress_, ss(progress_->windowTitle()));
      return {};
    }
    case Ask::ProgressEnd:
      if (progress_) {
        progress_->hide();
        progress_.reset();
      }
      return {};
    case Ask::Sound:
      QApplication::beep();
      return {};
  }
  return {};
}

}  // namespace kx::ui::qt
