#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <string>

#include "MeasureHistory.h"
#include "RunSettings.h"

class QWidget;

namespace enclave {

class TForm1;
class TStatusLine;

// What the window hands on about the run on screen: its picture as PNG, its measures as
// enclave-batch's CSV, and the enclave-batch command that rebuilds it. The commands ask for a
// file name in the folder last saved into, which is the one thing the program keeps between
// runs, and report on the status line or, when a file could not be saved, in a message box.
class TFileCommands {
  Q_DECLARE_TR_FUNCTIONS(TFileCommands)

 public:
  // History holds the measures Form's run has recorded; dialogs open over Window.
  TFileCommands(const TForm1& Form, const TMeasureHistory& History, TStatusLine& StatusLine,
                QWidget& Window);

  // The world on screen as enclave-batch names it; none when its seed is not known.
  std::optional<TRunSpec> RunIdentity() const;
  // Writes the picture on screen as PNG, or the recorded measures as CSV, to Path without ever
  // leaving a half file; returns an empty string, or why it failed.
  QString SavePicture(const QString& Path) const;
  QString ExportMeasures(const QString& Path) const;
  // The CSV ExportMeasures writes: a row for every step the chart keeps and one for the step
  // on screen; empty when the world's seed is not known.
  std::string MeasuresCsvText() const;
  // The enclave-batch command that rebuilds the run on screen up to its current step; none,
  // with the reason in Why, when no single command can.
  std::optional<std::string> RunCommand(QString* Why = nullptr) const;

  // The commands of the File menu: ask for a file name, then save or export and report.
  void SavePictureAs();
  void ExportMeasuresAs();
  // Puts RunCommand on the clipboard, or says in the status line why it cannot.
  bool CopyRunCommand();

 private:
  // Asks for a file name in the folder last saved into; an empty string when the user cancels.
  QString AskFileName(const QString& Title, const QString& Name, const QString& Filter);
  // Reports how saving to Path ended: Error, or that it was done, in the words of Done.
  void Report(const QString& Path, const QString& Error, const QString& Done);

  const TForm1& Form_;
  const TMeasureHistory& History_;
  TStatusLine& StatusLine_;
  QWidget& Window_;
};

}  // namespace enclave
