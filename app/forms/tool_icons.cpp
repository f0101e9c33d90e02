#include "app/forms/tool_icons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kSize = 24;

// A 24 x 24 picture at the given pixel ratio, drawn by `draw` in logical units.
template <typename Draw>
QPixmap picture(qreal dpr, Draw draw) {
  QPixmap pm(int(kSize * dpr), int(kSize * dpr));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return pm;
}

const QColor kInk(40, 44, 52);
const QColor kPaper(250, 250, 246);
const QColor kAccent(32, 112, 200);
const QColor kWarm(236, 168, 48);

QPen ink(qreal w = 1.5) { return QPen(kInk, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

void drawOpen(QPainter& p) {
  // A folder, open toward the viewer.
  p.setPen(ink());
  p.setBrush(kWarm.lighter(120));
  QPainterPath back;
  back.moveTo(2.5, 19.5);
  back.lineTo(2.5, 5.5);
  back.lineTo(8.5, 5.5);
  back.lineTo(10.5, 7.5);
  back.lineTo(18.5, 7.5);
  back.lineTo(18.5, 10.5);
  p.drawPath(back);
  p.setBrush(kWarm);
  QPolygonF front({{2.5, 19.5}, {6.0, 10.5}, {21.5, 10.5}, {18.0, 19.5}});
  p.drawPolygon(front);
}

void drawSelect(QPainter& p) {
  // A dashed selection box over two lines of a drawing.
  p.setPen(QPen(kInk, 1.5));
  p.drawLine(QPointF(5, 17), QPointF(19, 7));
  p.drawLine(QPointF(5, 9), QPointF(13, 19));
  QPen dash(kAccent, 1.5, Qt::DashLine);
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(3.5, 4.5, 17, 15));
}

void drawSave(QPainter& p) {
  // A disk.
  p.setPen(ink());
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
  p.setBrush(kPaper);
  p.drawRect(QRectF(7.5, 3.5, 9, 6));
  p.drawRect(QRectF(6.5, 13.5, 11, 7));
  p.setBrush(kInk);
  p.drawRect(QRectF(13, 5, 2, 3));
}

void drawCopy(QPainter& p) {
  // Two sheets.
  p.setPen(ink());
  p.setBrush(kPaper.darker(108));
  p.drawRect(QRectF(3.5, 3.5, 11, 13));
  p.setBrush(kPaper);
  p.drawRect(QRectF(9.5, 7.5, 11, 13));
  p.setPen(QPen(kAccent, 1.2));
  for (int y = 11; y <= 17; y += 3) p.drawLine(QPointF(12, y), QPointF(18, y));
}

void drawPaint(QPainter& p) {
  // A brush over a coloured sheet.
  p.setPen(ink());
  p.setBrush(kPaper);
  p.drawRect(QRectF(2.5, 6.5, 15, 14));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 70, 60));
  p.drawEllipse(QRectF(5, 12, 5, 5));
  p.setBrush(kAccent);
  p.drawEllipse(QRectF(10, 14, 4, 4));
  p.setPen(QPen(QColor(150, 100, 50), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(21, 2.5), QPointF(14, 10));
  p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14, 10), QPointF(12.5, 12));
}

void drawDrawing(QPainter& p) {
  // A plan: a sheet with walls and a dimension.
  p.setPen(ink());
  p.setBrush(kPaper);
  p.drawRect(QRectF(2.5, 4.5, 19, 15));
  p.setPen(QPen(kInk, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(6, 8, 12, 8));
  p.drawLine(QPointF(12, 8), QPointF(12, 12));
  p.setPen(QPen(kAccent, 1));
  p.drawLine(QPointF(6, 18), QPointF(18, 18));
  p.drawLine(QPointF(6, 17), QPointF(6, 19));
  p.drawLine(QPointF(18, 17), QPointF(18, 19));
}

void drawPrint(QPainter& p) {
  // A printer with a sheet coming out.
  p.setPen(ink());
  p.setBrush(kPaper);
  p.drawRect(QRectF(6.5, 2.5, 11, 7));
  p.setBrush(QColor(170, 176, 186));
  p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8), 1.5, 1.5);
  p.setBrush(kPaper);
  p.drawRect(QRectF(6.5, 14.5, 11, 7));
  p.setPen(QPen(kAccent, 1));
  p.drawLine(QPointF(8.5, 17.5), QPointF(15.5, 17.5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(80, 190, 90));
  p.drawEllipse(QRectF(17, 11, 2.5, 2.5));
}

}  // namespace

QIcon ToolIcon(int index) {
  void (*draw)(QPainter&) = nullptr;
  switch (index) {
    case 0: draw = drawOpen; break;
    case 1: draw = drawSelect; break;
    case 2: draw = drawSave; break;
    case 3: draw = drawCopy; break;
    case 8: draw = drawPaint; break;
    case 12: draw = drawDrawing; break;
    case 13: draw = drawPrint; break;
    default: return {};
  }
  QIcon icon;
  for (qreal dpr : {1.0, 2.0, 3.0}) icon.addPixmap(picture(dpr, draw));
  return icon;
}

// The icon's pictures live in the library's resources, which a static
// library must register itself (outside any namespace, as Qt asks).
static void registerIconResources() { Q_INIT_RESOURCE(ox_icons); }

const int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon ProgramWindowIcon() {
  static const bool registered = (registerIconResources(), true);
  (void)registered;
  QIcon icon;
  for (int size : kProgramIconSizes)
    icon.addFile(QString(":/icons/%1/ox.png").arg(size), QSize(size, size));
  return icon;
}

QPixmap ProgramIcon(int size, qreal dpr) {
  // The program's artwork, the nearest rendering at or above the size;
  // a drawn stand-in should the resources be missing.
  QPixmap art = ProgramWindowIcon().pixmap(QSize(size, size), dpr);
  if (!art.isNull()) return art;
  QPixmap pm(int(size * dpr), int(size * dpr));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
  p.setPen(QPen(Qt::white, 1.2));
  for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5, 24 - i * 5), QPointF(27, 24 - i * 5));
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(15);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 32, 30), Qt::AlignCenter, "ox");
  return pm;
}
