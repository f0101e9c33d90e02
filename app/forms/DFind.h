// Unit DFind: finding the texts of a drawing.
//
// TfrmFind lists every text of the drawing view that contains what the user
// typed (the texts' control codes such as ^u, ^d, ^c and ^m left out, case
// ignored; the input method's text as any other), and steps through them
// with Next and Previous (Enter and Shift+Enter in the box): the view zooms to
// each and frames it. A search that finds nothing says so in lblFound. The
// dialog is modeless; closing it takes the frame away.
//
//   TfrmFind find(&mainWindow, mainWindow.DrawingView());
//   find.show();
//   find.Search(U("階段"));   // lists them and shows the first
//   find.Next();
#pragma once
#include <QDialog>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TkdFrameView;

// A text of the drawing: its characters as drawn and its box in the streams'
// millimetres.
struct TFoundText {
  QString Text;
  QRectF Box;
};

// The characters of a text without its control codes (^m, ^c, ^d, ^u
// anywhere, ^1 to ^9 at the end).
QString PlainText(const QString& text);
// Every text of the view's drawing containing `what`, in the drawing's order.
std::vector<TFoundText> FindTexts(TkdFrameView& view, const QString& what);

class TfrmFind : public QDialog {
  Q_OBJECT
 public:
  TfrmFind(QWidget* parent, TkdFrameView& view);
  ~TfrmFind() override;

  void Search(const QString& what);
  void Next();
  void Previous();
  const std::vector<TFoundText>& Found() const { return found_; }
  int Current() const { return current_; }

 protected:
  void hideEvent(QHideEvent* e) override;

 private slots:
  void btnFindClick();
  void lstFoundRowChanged(int row);

 private:
  void showFound(int index);

  QLineEdit* edtFind;
  QPushButton *btnFind, *btnPrev, *btnNext;
  QListWidget* lstFound;
  QLabel* lblFound;
  QPointer<TkdFrameView> view_;  // the main window may take it down first
  std::vector<TFoundText> found_;
  int current_ = -1;
};
