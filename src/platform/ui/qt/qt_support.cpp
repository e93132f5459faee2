// Fonts, cells, key names, colours, pointers, pictures and snapshots of the desktop
// backend: the translations between the dialogs' own names and Qt's.
#include "platform/ui/qt/qt_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QImageReader>
#include <QKeyEvent>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/ui/bitmap.h"

namespace kx::ui::qt {
namespace {

// Faces of the suite's Windows fonts and what stands in for them here.
QString faceFor(const QString& face) {
  // Only the comparison is done in lower case; other faces come back trimmed, in their own
  // spelling. An empty face counts as Helv, so "12." gives Helvetica at 12 points.
  const QString f = face.trimmed().toLower();
  if (f.isEmpty() || f == "helv" || f == "ms sans serif" || f == "ms shell dlg") return "Helvetica";
  return face.trimmed();
}

struct KeyName {
  int key;
  const char* name;
};
// Return and Enter share one name. keyName searches by key and reports "Enter" for both, while
// keyFromName takes the first entry with a matching name, so "Enter" is played as Key_Return.
// Swapping the two would change that and lose the "\r" text.
const KeyName kKeys[] = {
    {Qt::Key_Return, "Enter"},      {Qt::Key_Enter, "Enter"},
    {Qt::Key_Escape, "Esc"},        {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backtab, "Shift+Tab"}, {Qt::Key_Up, "Up"},
    {Qt::Key_Down, "Down"},         {Qt::Key_Left, "Left"},
    {Qt::Key_Right, "Right"},       {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},           {Qt::Key_PageUp, "PgUp"},
    {Qt::Key_PageDown, "PgDn"},     {Qt::Key_Insert, "Ins"},
    {Qt::Key_Delete, "Del"},        {Qt::Key_Backspace, "Backspace"},
    {Qt::Key_Space, "Space"},
};

std::string snapshotDir;
// Runs on for the whole process and is not reset by a change of folder, so two windows with the
// same title get different file names.
int snapshotCount = 0;

// Fonts are asked for by name at every refresh of every control: each name is read once
// while the application lasts, which lets them go when it ends.
std::map<std::string, QFont>*& fontsMade() {
  // The pointer is handed out by reference so that forgetFonts can set it back to null. A call
  // after that makes a fresh map instead of touching the deleted one.
  static std::map<std::string, QFont>* made = nullptr;
  return made;
}
void forgetFonts() {
  delete fontsMade();
  fontsMade() = nullptr;
}

QFont fontMade(const std::string& name) {
  QString n = qs(name).trimmed();
  double points = 8;
  QString rest = n;
  if (int dot = n.indexOf('.'); dot > 0) {
    bool ok = false;
    double p = n.left(dot).toDouble(&ok);
    // What stands before the first dot counts as a size only when it is a number between 0 and
    // 200. "300.Helv" therefore stays whole as a face name, at 8 points.
    if (ok && p > 0 && p < 200) {
      points = p;
      rest = n.mid(dot + 1);
    }
  }
  bool bold = false, italic = false;
  QStringList words = rest.split(' ', Qt::SkipEmptyParts);
  // Styles are taken off the end until a word is neither. "9.Helv Bold Italic" drops Italic, then
  // Bold, and stops at Helv; a "Bold" in the middle of a face name stays part of it.
  while (!words.isEmpty()) {
    const QString w = words.last().toLower();
    if (w == "bold")
      bold = true;
    else if (w == "italic")
      italic = true;
    else
      break;
    words.removeLast();
  }
  const QString face = words.join(' ');
  QFont f(faceFor(face));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  // A narrow face that this machine lacks is still drawn narrow.
  if (face.contains("narrow", Qt::CaseInsensitive) ||
      face.contains("condensed", Qt::CaseInsensitive))
    f.setStretch(QFont::SemiCondensed);
  return f;
}

}  // namespace

QFont dialogFont() { return fontFromName("8.Helv"); }

QFont fontFromName(const std::string& name) {
  // The routine that frees the map runs when the application object goes. With no such object the
  // font is made afresh and not kept.
  if (!QCoreApplication::instance()) return fontMade(name);
  if (!fontsMade()) {
    fontsMade() = new std::map<std::string, QFont>;
    qAddPostRoutine(forgetFonts);
  }
  // The map is searched once: a new name gets an empty font that the next line fills. The key is
  // the name as given, so two spellings of one font are held separately.
  auto [it, added] = fontsMade()->try_emplace(name);
  if (added) it->second = fontMade(name);
  return it->second;
}

Cell cellOf(const QFont& font) {
  // Both measures are rounded up before the gaps are added: an average width of 5.4 gives 6 + 1 =
  // 7, a line spacing of 12.3 gives 13 * 1.5 = 19.5.
  QFontMetricsF m(font);
  return {std::ceil(m.averageCharWidth()) + 1, std::ceil(m.lineSpacing()) * 1.5};
}

QRect place(const Rect& at, const Cell& cell, int margin) {
  if (at.unit == Unit::Pixels)
    return QRect(margin + static_cast<int>(std::lround(at.col)),
                 margin + static_cast<int>(std::lround(at.row)),
                 static_cast<int>(std::lround(at.width)), static_cast<int>(std::lround(at.height)));
  // The edges are rounded, not the sizes, so that neighbours meet exactly. With a cell 19.5 high,
  // row 1 of height 1 runs from 20 to 39 and is 19 high, and row 2 starts at 39; a height rounded
  // by itself would be 20 and overlap it by a pixel.
  const int x = static_cast<int>(std::lround(at.col * cell.width));
  const int y = static_cast<int>(std::lround(at.row * cell.height));
  const int r = static_cast<int>(std::lround((at.col + at.width) * cell.width));
  const int b = static_cast<int>(std::lround((at.row + at.height) * cell.height));
  return QRect(margin + x, margin + y, r - x, b - y);
}

std::string keyName(const QKeyEvent& e) {
  const int k = e.key();
  const Qt::KeyboardModifiers mods = e.modifiers();
  std::string prefix;
  if (mods & Qt::ControlModifier) prefix += "Ctrl+";
  if (mods & Qt::AltModifier) prefix += "Alt+";
  for (const auto& kn : kKeys)
    if (kn.key == k) {
      std::string name = kn.name;
      // Backtab's name already contains the Shift.
      if ((mods & Qt::ShiftModifier) && k != Qt::Key_Backtab && name.size() > 1)
        name = "Shift+" + name;
      return prefix + name;
    }
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
    std::string name = "F" + std::to_string(k - Qt::Key_F1 + 1);
    if (mods & Qt::ShiftModifier) name = "Shift+" + name;
    return prefix + name;
  }
  // With Ctrl held the event's text is usually a control character, so the name is built from the
  // key code. Letter codes are capitals: Ctrl with a gives "Ctrl+A".
  if (!prefix.empty() && k >= 0x20 && k < 0x7f) return prefix + static_cast<char>(k);
  const QString t = e.text();
  if (t.size() == 1 && t[0].isPrint()) return ss(t);
  return "";
}

bool keyFromName(const std::string& name, int* key, Qt::KeyboardModifiers* mods, QString* text) {
  QString n = qs(name).trimmed();
  *mods = Qt::NoModifier;
  *text = QString();
  for (;;) {
    // The length tests keep at least one character after the prefix, so "Ctrl++" loses "Ctrl+" and
    // leaves the plus key. Prefixes may come in any order.
    if (n.startsWith("Ctrl+", Qt::CaseInsensitive) && n.size() > 5)
      *mods |= Qt::ControlModifier;
    else if (n.startsWith("Alt+", Qt::CaseInsensitive) && n.size() > 4)
      *mods |= Qt::AltModifier;
    else if (n.startsWith("Shift+", Qt::CaseInsensitive) && n.size() > 6)
      *mods |= Qt::ShiftModifier;
    else
      break;
    n = n.mid(n.indexOf('+') + 1);
  }
  if (n.compare("Return", Qt::CaseInsensitive) == 0) n = "Enter";
  if (n.compare("Escape", Qt::CaseInsensitive) == 0) n = "Esc";
  for (const auto& kn : kKeys)
    if (n.compare(kn.name, Qt::CaseInsensitive) == 0) {
      *key = kn.key;
      if (kn.key == Qt::Key_Return) *text = "\r";
      if (kn.key == Qt::Key_Escape) *text = QString(QChar(27));
      if (kn.key == Qt::Key_Space) *text = " ";
      return true;
    }
  // Two characters at least, so that a plain "F" falls through to the single letters below.
  if (n.size() >= 2 && (n[0] == 'F' || n[0] == 'f')) {
    bool ok = false;
    int f = n.mid(1).toInt(&ok);
    if (ok && f >= 1 && f <= 24) {
      *key = Qt::Key_F1 + f - 1;
      return true;
    }
  }
  if (n.size() == 1) {
    const QChar c = n[0];
    *key = c.toUpper().unicode();
    // The key code is the capital while the text keeps its case: "a" is Key_A with the text "a".
    // With Ctrl or Alt the text stays empty, so the stroke types nothing.
    if (*mods == Qt::NoModifier || *mods == Qt::ShiftModifier) *text = n;
    return true;
  }
  return false;
}

QString captionText(const std::string& caption) {
  QString out;
  for (QChar c : qs(caption)) out += c == '~' ? QChar('&') : c;
  return out;
}

QString brokenLines(const std::string& text) {
  QStringList lines = qs(text).split(';');
  for (auto& l : lines) l = l.trimmed();
  return lines.join('\n');
}

QColor colour(Colour c) {
  // Red lies in the highest of the three bytes: 0xFF8000 becomes 255, 128, 0.
  if (c == kNoColour || c < 0) return QColor();
  return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
}

QCursor pointerOf(const std::string& pointer) {
  // The suite's pointers over its buttons are all the pointing hand.
  if (pointer.empty()) return QCursor(Qt::ArrowCursor);
  return QCursor(Qt::PointingHandCursor);
}

QImage bitmapImage(const QString& file) {
  // Left to find the format itself, Qt asks every image plugin first whether it reads a
  // bitmap, loading each one; told it, Qt's own reader takes it at once.
  QImageReader reader(file, "BMP");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QPixmap pictureOf(const std::string& name) {
  // The last "#" splits the name, so the file part may contain one itself; it may not be empty.
  const size_t hash = name.rfind('#');
  if (hash == std::string::npos || hash == 0) return QPixmap();
  char* end = nullptr;
  const long number = std::strtol(name.c_str() + hash + 1, &end, 10);
  // The digits must be there and must end the name: "KOVRA.DLL#" and "KOVRA.DLL#11x" both give a
  // null picture.
  if (end == name.c_str() + hash + 1 || *end != '\0') return QPixmap();
  const std::string file = ui::resourceFile(name.substr(0, hash), static_cast<int>(number));
  if (file.empty()) return QPixmap();
  return QPixmap::fromImage(bitmapImage(qs(file)));
}

void setSnapshotFolder(const std::string& dir) {
  snapshotDir = dir;
  if (!dir.empty()) QDir().mkpath(qs(dir));
}

void snapshot(QWidget& window, const std::string& title) {
  if (snapshotDir.empty()) return;
  QString name;
  // Other characters than letters and digits become "_" and runs of them shrink to one, so at most
  // one is left to cut at each end. "Open: A/B" becomes "Open_A_B".
  for (QChar c : qs(title).trimmed()) name += c.isLetterOrNumber() ? c : QChar('_');
  while (name.contains("__")) name.replace("__", "_");
  if (name.startsWith('_')) name.remove(0, 1);
  if (name.endsWith('_')) name.chop(1);
  if (name.isEmpty()) name = "window";
  // The counter rises before it is used and is padded to three digits, so the first window titled
  // Error is saved as 001-Error.png.
  const QString file = QString("%1/%2-%3.png")
                           .arg(qs(snapshotDir))
                           .arg(++snapshotCount, 3, 10, QChar('0'))
                           .arg(name.left(60));
  window.grab().save(file, "PNG");
}

}  // namespace kx::ui::qt
