// What every window of the desktop backend shares: fonts named as the dialogs name them,
// the character cell, key names, colours, pointers, pictures and the snapshots.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <string>

#include "platform/ui/dialog.h"

class QKeyEvent;
class QWidget;

namespace kx::ui::qt {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// The font every window uses where a control names none.
QFont dialogFont();
// "8.Helv Bold", "12.Archivo Narrow", "9.Helv Bold Italic": points, face, then styles.
// An empty or unreadable name gives the dialog font.
QFont fontFromName(const std::string& name);

// The character cell of a dialog: a column is one average character of the dialog font
// and the letter gap, a row one line of it and half a line between rows.
struct Cell {
  double width = 7;
  double height = 19.5;
};
Cell cellOf(const QFont& font);
// A control's place inside the client area, whose origin lies `margin` pixels in.
QRect place(const Rect& at, const Cell& cell, int margin);

// The name a dialog's keys use ("Enter", "Esc", "F1", "Alt+1", "+", "Up", ...);
// empty for a key that has none (a lone modifier).
std::string keyName(const QKeyEvent& e);
// The same keystroke as an event, for the player; false when the name is unknown.
bool keyFromName(const std::string& name, int* key, Qt::KeyboardModifiers* mods, QString* text);

// A caption as the toolkit marks its accelerator: "~" and "&" both become Qt's "&".
QString captionText(const std::string& caption);
// Tooltips and tool captions break their lines at ";".
QString brokenLines(const std::string& text);

QColor colour(Colour c);  // invalid for kNoColour
QCursor pointerOf(const std::string& pointer);
// "KOVRA.DLL#11011": the bitmap the base library keeps under that number; null when the
// name is none or the file is missing.
QPixmap pictureOf(const std::string& name);
// A bitmap file, read without Qt's image plugins; null when it cannot be read.
QImage bitmapImage(const QString& file);

// Every window shown is saved, once, as NNN-title.png in the snapshot folder (when set).
void setSnapshotFolder(const std::string& dir);
void snapshot(QWidget& window, const std::string& title);

}  // namespace kx::ui::qt
