#pragma once
// TfrmAbout: the about box, "Quorel" with the program's version and the credits of the libraries it is
// built on, shown modally by Help > "&About".
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quorel {

class TfrmAbout : public QDialog {
  Q_OBJECT
public:
  explicit TfrmAbout(QWidget* parent = nullptr);

  QLabel* lblVersion = nullptr;
  QPlainTextEdit* moCredits = nullptr;
  QPushButton* btnOK = nullptr;
};

// Help > "&About": shows the about box modally over Owner (through the dialog seam, "frmAbout").
void About1Click(QWidget* owner);

}  // namespace quorel
