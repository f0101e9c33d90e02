// The pictures of the main window: the tool bar's image list and the program
// icon, drawn for this program with QPainter (simple line art, sharp at any
// whole-number device pixel ratio).
#pragma once
#include <QIcon>
#include <QPixmap>

// Image `index` of the tool bar's list: 0 open, 1 area selection, 2 save,
// 3 copy, 8 paint view, 12 drawing view, 13 print; others are empty.
QIcon ToolIcon(int index);
// The program icon (resources/icons/ox.svg, rendered) in all its sizes, for
// the window.
QIcon ProgramWindowIcon();
// The program icon at size x size logical pixels.
QPixmap ProgramIcon(int size, qreal devicePixelRatio = 1.0);
