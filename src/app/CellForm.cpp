#include "CellForm.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#include "DrawImage.h"
#include "Numeric.h"
#include "ui_CellForm.h"

namespace enclave {

namespace {

// The desktop's colours for the highlight of three-dimensional elements and for button faces.
QColor clBtnHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }

}  // namespace

TForm1::TForm1(QWidget* Parent) : QWidget(Parent), Ui_(std::make_unique<Ui::TForm1>()) {
  Ui_->setupUi(this);
  // uic only sizes the top-level widget; this is where it was designed to open.
  move(120, 197);

  // Tahoma at 10 pixels where the system has it; otherwise a narrow sans serif of like size.
  QFont Font;
  Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(10);
  setFont(Font);
  // The window's colour reaches every control that has no colour of its own.
  SetBackground(this, clBtnHighlight());

  Ui_->UpD_anzAg->SetAssociate(Ui_->Edit_anzAg);
  Ui_->UpD_cellSz->SetAssociate(Ui_->Edit_size);
  Defaults_ = {Ui_->UpD_anzAg->storedPosition(), Ui_->UpD_cellSz->storedPosition(),
               CheckedCenterMode(), Ui_->TrB_thresh->value()};
  StepsLabelWidth_ = Ui_->lbl_Steps->width();

  connect(Ui_->B_stopN, &QPushButton::clicked, this, &TForm1::B_stopNClick);
  connect(Ui_->B_setup, &QPushButton::clicked, this, &TForm1::B_setupClick);
  connect(Ui_->B_reset, &QPushButton::clicked, this, &TForm1::B_resetClick);
  connect(Ui_->TrB_thresh, &QSlider::valueChanged, this, &TForm1::TrB_threshChange);

  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setTimerType(Qt::PreciseTimer);
  Timer1_->setInterval(1);
  connect(Timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1_->start();

  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  setWindowState(windowState() | Qt::WindowMaximized);
  CenterPanel();
  InitSimulation();
}

void TForm1::FormResize() { CenterPanel(); }

void TForm1::FormDestroy() {
  delete DrawImage_;
  DrawImage_ = nullptr;
  delete Ui_->ZeichenPanel;
  Ui_->ZeichenPanel = nullptr;
  World_.ClearWorld();
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FormResize();
}

void TForm1::CreateDrawImage() {
  QFrame* Panel = Ui_->ZeichenPanel;
  DrawImage_ = new TDrawImage(Panel, Panel->width(), Panel->height());
  // The image starts at the panel's inner corner and shows only within the sunken border.
  DrawImage_->setGeometry(Panel->contentsRect());
  DrawImage_->show();
}

void TForm1::InitSimulation() {
  CreateDrawImage();
  World_.SetupWorld(Ui_->UpD_anzAg->Position(), Ui_->UpD_cellSz->Position(), CheckedCenterMode(),
                    Ui_->ZeichenPanel->width(), Ui_->ZeichenPanel->height(), DrawImage_->Canvas());
  // ZeichenPanel needs no double buffering of its own: Qt paints every widget through the
  // window's back buffer and shows the result in one piece.
  ShowThreshold();
  ShowStepCount();
}

void TForm1::DoneSimulation() {
  delete DrawImage_;
  DrawImage_ = nullptr;
  World_.ClearWorld();
}

void TForm1::ShowThreshold() {
  const int Position = Ui_->TrB_thresh->value();
  Ui_->Lbl_B->setText(QString::number(Position) + QStringLiteral("/8"));
  ThresholdLocale_ = QLocale();
  Ui_->Lbl_P->setText(ThresholdLocale_.toString(Position * 12.5, 'g', 15));
  FitWidth(Ui_->Lbl_B);
  FitWidth(Ui_->Lbl_P);
}

void TForm1::FitWidth(QLabel* Label) {
  // Grows to the right with its text, as "37.5" is wider than the designed "___".
  Label->resize(Label->fontMetrics().horizontalAdvance(Label->text()), Label->height());
}

void TForm1::CenterPanel() {
  QWidget* Panel = Ui_->Panel1;
  const QRect Outer = frameGeometry();
  Panel->move(Round(Outer.width() * 0.5 - Panel->width() * 0.5),
              Round(Outer.height() * 0.5 - Panel->height() * 0.5));
}

void TForm1::Timer1Timer() {
  // The value shown is the value used, read in the format it was written in.
  const double Threshold = ThresholdLocale_.toDouble(Ui_->Lbl_P->text());
  World_.DoStep(Threshold, DrawImage_->Canvas());
  ShowStepCount();
  DrawImage_->ShowChanges();
}

void TForm1::ShowStepCount() {
  QLabel* Label = Ui_->lbl_Steps;
  const QString Text = QString::number(World_.StepCount());
  Label->setText(Text);
  // Grows to the left as the number gets longer, its right edge staying where it was designed.
  const int Width = std::max(StepsLabelWidth_, Label->fontMetrics().horizontalAdvance(Text));
  if (Width != Label->width()) {
    const int Right = Label->x() + Label->width();
    Label->setGeometry(Right - Width, Label->y(), Width, Label->height());
  }
}

void TForm1::B_stopNClick() {
  if (Timer1_->isActive())
    Timer1_->stop();
  else
    Timer1_->start();
  if (!Timer1_->isActive()) {
    SetBackground(Ui_->lbl_Steps, Qt::red);
    SetCaptionColour(Ui_->B_stopN, Qt::red);
  } else {
    SetBackground(Ui_->lbl_Steps, clBtnFace());
    SetCaptionColour(Ui_->B_stopN, Qt::black);
  }
}

void TForm1::B_setupClick() {
  DoneSimulation();
  InitSimulation();
}

void TForm1::B_resetClick() {
  Ui_->UpD_anzAg->setPosition(Defaults_.AgentCount);
  Ui_->UpD_cellSz->setPosition(Defaults_.CellSize);
  switch (Defaults_.CenterMode) {
    case cmNoCenter:
      Ui_->rb_noCenter->setChecked(true);
      break;
    case cmOneCenter:
      Ui_->rb_oneCenter->setChecked(true);
      break;
    case cmTenCenters:
      Ui_->rb_tenCenter->setChecked(true);
      break;
  }
  // Runs TrB_threshChange only when the position changes.
  Ui_->TrB_thresh->setValue(Defaults_.Threshold);
}

void TForm1::TrB_threshChange() { ShowThreshold(); }

TCenterMode TForm1::CheckedCenterMode() const {
  if (Ui_->rb_oneCenter->isChecked()) return cmOneCenter;
  if (Ui_->rb_tenCenter->isChecked()) return cmTenCenters;
  return cmNoCenter;
}

void TForm1::SetCaptionColour(QWidget* Control, const QColor& Colour) {
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::ButtonText, Colour);
  Control->setPalette(Palette);
}

void TForm1::SetBackground(QWidget* Control, const QColor& Colour) {
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::Window, Colour);
  Control->setPalette(Palette);
}

}  // namespace enclave
