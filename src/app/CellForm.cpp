#include "CellForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <span>

#include "DrawImage.h"
#include "FormDescriptions.h"
#include "GroupBoxStyle.h"
#include "LocalNumbers.h"
#include "Numeric.h"
#include "RunTimeline.h"
#include "SettingRows.h"
#include "Settings.h"
#include "ui_CellForm.h"

namespace enclave {

namespace {

// The desktop's colours for the highlight of three-dimensional elements and for button faces.
QColor clBtnHighlight() { return QApplication::palette().color(QPalette::Light); }
QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }

// The form's own generator, unless one is given; a world built on TRandom draws from it
// directly rather than through the interface.
std::unique_ptr<TRandomSource> TakeGenerator(std::unique_ptr<TRandomSource> Given, TRandom*& Own) {
  if (Given) return Given;
  auto Generator = std::make_unique<TRandom>();
  Own = Generator.get();
  return Generator;
}

TWorld WorldOn(TRandomSource& Rng, TRandom* Own) { return Own ? TWorld(*Own) : TWorld(Rng); }

}  // namespace

TForm1::TForm1(QWidget* Parent, std::unique_ptr<TRandomSource> Rng, const TStartSettings& Start)
    : QWidget(Parent),
      Ui_(std::make_unique<Ui::TForm1>()),
      Rng_(TakeGenerator(std::move(Rng), OwnRng_)),
      World_(WorldOn(*Rng_, OwnRng_)),
      Record_(World_, OwnRng_) {
  Ui_->setupUi(this);
  // uic only sizes the top-level widget; this is where it was designed to open.
  move(120, 197);

  SetFontAndColor();
  ConnectControls();
  AddHelp();
  CreateTimer();

  ApplyStartSettings(Start);
  FormCreate();
  // Before any tick: the first world waits, shown as after a press on start / stop.
  if (Start.Paused) B_stopNClick();
}

void TForm1::SetFontAndColor() {
  // Tahoma at 10 pixels where the system has it; otherwise a narrow sans serif of like size.
  QFont Font;
  Font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(10);
  setFont(Font);
  // The window's colour reaches every control that has no colour of its own.
  SetBackground(this, clBtnHighlight());
  auto* BoxStyle = new TGroupBoxStyle;
  BoxStyle->setParent(this);
  for (QGroupBox* Box : findChildren<QGroupBox*>()) Box->setStyle(BoxStyle);
}

void TForm1::ConnectControls() {
  Ui_->UpD_anzAg->SetAssociate(Ui_->Edit_anzAg);
  Ui_->UpD_cellSz->SetAssociate(Ui_->Edit_size);
  CenterModes_ = new QButtonGroup(this);
  CenterModes_->addButton(Ui_->rb_noCenter, cmNoCenter);
  CenterModes_->addButton(Ui_->rb_oneCenter, cmOneCenter);
  CenterModes_->addButton(Ui_->rb_tenCenter, cmTenCenters);
  StepsLabelWidth_ = Ui_->lbl_Steps->width();

  connect(Ui_->B_stopN, &QPushButton::clicked, this, &TForm1::B_stopNClick);
  connect(Ui_->B_setup, &QPushButton::clicked, this, &TForm1::B_setupClick);
  connect(Ui_->B_reset, &QPushButton::clicked, this, &TForm1::B_resetClick);
  connect(Ui_->TrB_thresh, &QSlider::valueChanged, this, &TForm1::TrB_threshChange);
}

void TForm1::AddHelp() {
  DescribeFormControls(*Ui_);
  EditPalette_ = Ui_->Edit_anzAg->palette();
  AgentsToolTip_ = Ui_->Edit_anzAg->toolTip();
  SizeToolTip_ = Ui_->Edit_size->toolTip();
  connect(Ui_->Edit_anzAg, &QLineEdit::textChanged, this, [this] {
    ShowEditValidity(Ui_->Edit_anzAg, Ui_->UpD_anzAg, AgentsToolTip_);
    emit SettingsChanged();
  });
  connect(Ui_->Edit_size, &QLineEdit::textChanged, this, [this] {
    ShowEditValidity(Ui_->Edit_size, Ui_->UpD_cellSz, SizeToolTip_);
    emit SettingsChanged();
  });
  connect(CenterModes_, &QButtonGroup::buttonToggled, this, [this] {
    FollowCheckedRadio();
    emit SettingsChanged();
  });
  FollowCheckedRadio();
  // Return on a focused button presses it, as it does on a dialog's buttons.
  for (QAbstractButton* Button : std::initializer_list<QAbstractButton*>{
           Ui_->B_reset, Ui_->B_setup, Ui_->B_stopN, Ui_->rb_noCenter, Ui_->rb_oneCenter,
           Ui_->rb_tenCenter})
    Button->installEventFilter(this);
}

void TForm1::CreateTimer() {
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setTimerType(Qt::PreciseTimer);
  Timer1_->setInterval(1);
  connect(Timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer1_->start();
}

void TForm1::ApplyStartSettings(const TStartSettings& Start) {
  ShowSettings(Start.Settings);
  Record_.SetSeedForSetups(Start.Seed);
  Record_.SetModel(Start.Settings.Model);
}

void TForm1::ShowSettings(const TRunSettings& Settings) {
  Ui_->UpD_anzAg->setPosition(Settings.AgentCount);
  Ui_->UpD_cellSz->setPosition(Settings.CellSize);
  CheckCenterMode(Settings.CenterMode);
  // The form's thresholds are whole eighths. Runs TrB_threshChange only when the position
  // changes.
  Ui_->TrB_thresh->setValue(
      static_cast<int>(std::lround(Settings.Thresholds[0] / settings::kPercentPerEighth)));
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  // The window the form is in, which is the form itself when it stands alone.
  QWidget* Window = window();
  Window->setWindowState(Window->windowState() | Qt::WindowMaximized);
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
  PastStep_.reset();
  Record_.SeedNextWorld();
  World_.SetupWorld(Ui_->UpD_anzAg->Position(), Ui_->UpD_cellSz->Position(), CheckedCenterMode(),
                    Ui_->ZeichenPanel->width(), Ui_->ZeichenPanel->height(), Record_.Model(),
                    DrawImage_->Canvas());
  // ZeichenPanel needs no double buffering of its own: Qt paints every widget through the
  // window's back buffer and shows the result in one piece.
  ShowThreshold();
  Record_.NoteSetup({Ui_->UpD_anzAg->storedPosition(), Ui_->UpD_cellSz->storedPosition(),
                     CheckedCenterMode(), ShownThreshold(),
                     TArea{DrawingArea().width(), DrawingArea().height()}});
  ShowStepCount();
  emit WorldSetUp();
  emit SettingsChanged();
}

void TForm1::DoneSimulation() {
  delete DrawImage_;
  DrawImage_ = nullptr;
  World_.ClearWorld();
}

void TForm1::ShowThreshold() {
  const int Position = Ui_->TrB_thresh->value();
  Ui_->Lbl_B->setText(PlainNumber(Position) + QStringLiteral("/") + PlainNumber(8));
  ThresholdLocale_ = QLocale();
  Ui_->Lbl_P->setText(ThresholdLocale_.toString(settings::ThresholdPercent(Position), 'g', 15));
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
  Record_.NoteStep(ShownThreshold());
  World_.DoStep(Record_.LastStepThresholds(), DrawImage_->Canvas());
  ShowStepCount();
  DrawImage_->ShowChanges();
  emit Stepped(StepCount());
}

qint64 TForm1::StepCount() const { return World_.StepCount(); }

QFrame* TForm1::Panel1() const { return Ui_->Panel1; }
QFrame* TForm1::ZeichenPanel() const { return Ui_->ZeichenPanel; }
QPushButton* TForm1::B_stopN() const { return Ui_->B_stopN; }
QPushButton* TForm1::B_setup() const { return Ui_->B_setup; }
QPushButton* TForm1::B_reset() const { return Ui_->B_reset; }
QSlider* TForm1::TrB_thresh() const { return Ui_->TrB_thresh; }
TUpDown* TForm1::UpD_anzAg() const { return Ui_->UpD_anzAg; }
TUpDown* TForm1::UpD_cellSz() const { return Ui_->UpD_cellSz; }

double TForm1::ShownThreshold() const { return ThresholdLocale_.toDouble(Ui_->Lbl_P->text()); }

QSize TForm1::DrawingArea() const { return Ui_->ZeichenPanel->size(); }

bool TForm1::IsRunning() const { return Timer1_->isActive(); }

bool TForm1::SingleStep() {
  if (IsRunning()) return false;
  Timer1Timer();
  return true;
}

void TForm1::ShowPast(const TImageCanvas& Picture, qint64 Step) {
  DrawImage_->ShowPicture(Picture);
  PastStep_ = Step;
  ShowStepCount();
}

void TForm1::ShowLive() {
  DrawImage_->ShowCanvas();
  PastStep_.reset();
  ShowStepCount();
}

void TForm1::ResumeFrom(TRunTimeline& Timeline, std::int64_t Step) {
  Timeline.Resume(Step, World_, *OwnRng_, DrawImage_->Canvas());
  // The copy went past the image's change tracking: all of it is new.
  DrawImage_->ShowCanvas();
  DrawImage_->update();
  Record_.ResumeFrom(Timeline, Step);
  PastStep_.reset();
  ShowStepCount();
}

void TForm1::SetTickInterval(int Milliseconds) {
  // QTimer restarts an active timer with the new interval and leaves a stopped one stopped.
  Timer1_->setInterval(Milliseconds);
}

void TForm1::ShowStepCount() {
  QLabel* Label = Ui_->lbl_Steps;
  const QString Text = PlainNumber(ShownStep());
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
    SetCaptionColor(Ui_->B_stopN, Qt::red);
  } else {
    SetBackground(Ui_->lbl_Steps, clBtnFace());
    SetCaptionColor(Ui_->B_stopN, Qt::black);
  }
  emit RunningChanged(Timer1_->isActive());
}

void TForm1::B_setupClick() {
  DoneSimulation();
  InitSimulation();
}

void TForm1::B_resetClick() { ShowSettings(TRunSettings{}); }

void TForm1::TrB_threshChange() { ShowThreshold(); }

TRunSettings TForm1::PendingSettings() const {
  TRunSettings Pending{Ui_->UpD_anzAg->PendingPosition(), Ui_->UpD_cellSz->PendingPosition(),
                       CheckedCenterMode(), ShownThreshold(),
                       TArea{DrawingArea().width(), DrawingArea().height()}};
  Pending.Model = Record_.Model();
  return Pending;
}

QStringList TForm1::ChangedSettings() const {
  QStringList Changed;
  for (const options::TSettingRow* Row :
       options::ChangedSettings(PendingSettings(), Record_.WorldSettings())) {
    Changed << tr(Row->Word.data());
  }
  return Changed;
}

void TForm1::SetModel(const TModel& Model) {
  Record_.SetModel(Model);
  emit SettingsChanged();
}

void TForm1::SetGroupThresholds(std::vector<double> Percents) {
  Record_.SetGroupThresholds(std::move(Percents));
  emit SettingsChanged();
}

void TForm1::ShowEditValidity(QLineEdit* Edit, const TUpDown* UpDown, const QString& ToolTip) {
  if (UpDown->Accepts(Edit->text())) {
    Edit->setPalette(EditPalette_);
    Edit->setToolTip(ToolTip);
    return;
  }
  QPalette Invalid = EditPalette_;
  Invalid.setColor(QPalette::Text, Qt::red);
  Edit->setPalette(Invalid);
  const QLocale Locale;
  Edit->setToolTip(tr("\"%1\" is not a whole number from %2 to %3, so the next setup ignores it "
                      "and uses %4.")
                       .arg(Edit->text(), Locale.toString(UpDown->minimum()),
                            Locale.toString(UpDown->maximum()),
                            Locale.toString(UpDown->storedPosition())));
}

void TForm1::FollowCheckedRadio() {
  for (QRadioButton* Radio : {Ui_->rb_noCenter, Ui_->rb_oneCenter, Ui_->rb_tenCenter})
    Radio->setFocusPolicy(Radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
        Key->modifiers() == Qt::NoModifier) {
      if (auto* Button = qobject_cast<QAbstractButton*>(Watched)) {
        Button->click();
        return true;
      }
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

TCenterMode TForm1::CheckedCenterMode() const {
  return static_cast<TCenterMode>(CenterModes_->checkedId());
}

void TForm1::CheckCenterMode(TCenterMode Mode) { CenterModes_->button(Mode)->setChecked(true); }

void TForm1::SetCaptionColor(QWidget* Control, const QColor& Color) {
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::ButtonText, Color);
  Control->setPalette(Palette);
}

void TForm1::SetBackground(QWidget* Control, const QColor& Color) {
  QPalette Palette = Control->palette();
  Palette.setColor(QPalette::Window, Color);
  Control->setPalette(Palette);
}

}  // namespace enclave
