/*
 * Builds the about dialog: an icon and a large bold title above a version label, a read-only
 * credits box, and an OK button that accepts the dialog. The version label keeps its placeholder
 * text unless the program's version info can be read. About1Click makes the dialog on the stack
 * and runs it modally over the owner.
 */
#include "app/aboutbox.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/versioninfo.h"
#include "framework/qt/qtframework.h"

namespace quorel {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("Quorel"));
  auto* column = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(QIcon(QStringLiteral(":/icons/quorel.png")).pixmap(48, 48));
  head->addWidget(icon);
  auto* names = new QVBoxLayout;
  auto* title = new QLabel(QStringLiteral("Quorel"), this);
  QFont big = title->font();
  // The title is six points larger than the dialog's default font.
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  title->setFont(big);
  names->addWidget(title);
  lblVersion = new QLabel(QStringLiteral("version"), this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  names->addWidget(lblVersion);
  head->addLayout(names, 1);
  column->addLayout(head);

  moCredits = new QPlainTextEdit(this);
  moCredits->setObjectName(QStringLiteral("moCredits"));
  moCredits->setReadOnly(true);
  moCredits->setPlainText(QStringLiteral(
      "Thanks to the authors of the libraries Quorel is built on:\n"
      "Qt, for the windows, printing and the desktop,\n"
      "libtiff, for TIFF files,\n"
      "libjpeg-turbo, for JPEG files,\n"
      "libpng, for PNG files,\n"
      "zlib, for compression."));
  moCredits->setMinimumSize(340, 130);
  // Stretch 1 gives any extra height of the dialog to the credits box rather than to the header or
  // the button row.
  column->addWidget(moCredits, 1);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  column->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  TFileVersionInfo info;
  // When ReadProgramVersion fails, the label keeps the placeholder "version".
  if (info.ReadProgramVersion()) lblVersion->setText(QString::fromStdString(VersionLabel(info)));
}

void About1Click(QWidget* owner) {
  // The dialog lives on the stack, so it is destroyed as soon as ExecModal returns.
  TfrmAbout about(owner);
  ExecModal(about);
}

}  // namespace quorel
