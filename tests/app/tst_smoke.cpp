// The real program on a real X server: it opens its window, draws the world, the chart and the
// status line into it and closes cleanly when asked to terminate.
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <vector>

namespace {

// A screenshot as written by xwd: a big-endian header, the window name, a colour map and then
// the pixels. Only the true-colour layouts that Xvfb gives at depth 24 are read: 24 or 32 bits
// per pixel, least significant byte first.
struct TScreenshot {
  int Width = 0;
  int Height = 0;
  std::vector<quint32> Pixels;  // 0xRRGGBB, row after row

  static std::optional<TScreenshot> FromXwd(const QByteArray& Data) {
    QDataStream In(Data);
    In.setByteOrder(QDataStream::BigEndian);
    quint32 Header[25];
    for (quint32& Field : Header) In >> Field;
    if (In.status() != QDataStream::Ok) return std::nullopt;
    const quint32 HeaderSize = Header[0], Width = Header[4], Height = Header[5];
    const quint32 ByteOrder = Header[7], BitsPerPixel = Header[11], BytesPerLine = Header[12];
    const quint32 RedMask = Header[14], Colors = Header[19];
    const quint32 BytesPerPixel = BitsPerPixel / 8;
    if ((BytesPerPixel != 3 && BytesPerPixel != 4) || ByteOrder != 0 ||
        BytesPerLine < Width * BytesPerPixel || RedMask != 0xFF0000u)
      return std::nullopt;
    const qsizetype Start = qsizetype(HeaderSize) + qsizetype(Colors) * 12;
    if (Data.size() < Start + qsizetype(BytesPerLine) * Height) return std::nullopt;
    TScreenshot Shot;
    Shot.Width = int(Width);
    Shot.Height = int(Height);
    Shot.Pixels.reserve(std::size_t(Width) * Height);
    const auto* Bytes = reinterpret_cast<const uchar*>(Data.constData()) + Start;
    for (quint32 Y = 0; Y < Height; ++Y)
      for (quint32 X = 0; X < Width; ++X) {
        const uchar* P = Bytes + std::size_t(Y) * BytesPerLine + std::size_t(X) * BytesPerPixel;
        Shot.Pixels.push_back(quint32(P[0]) | quint32(P[1]) << 8 | quint32(P[2]) << 16);
      }
    return Shot;
  }

  quint32 At(int X, int Y) const {
    return Pixels[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
  }

  // The first Side x Side square within Area, row by row, whose every pixel passes Test.
  template <class Predicate>
  std::optional<QRect> FindSquare(const QRect& Area, int Side, Predicate Test) const {
    // Sums of passing pixels over every rectangle from Area's corner, one row and column larger.
    const int W = Area.width(), H = Area.height();
    std::vector<int> Sum(std::size_t(W + 1) * std::size_t(H + 1), 0);
    const auto S = [&](int X, int Y) -> int& {
      return Sum[std::size_t(Y) * std::size_t(W + 1) + std::size_t(X)];
    };
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        S(X + 1, Y + 1) = (Test(At(Area.left() + X, Area.top() + Y)) ? 1 : 0) + S(X, Y + 1) +
                          S(X + 1, Y) - S(X, Y);
    for (int Y = 0; Y + Side <= H; ++Y)
      for (int X = 0; X + Side <= W; ++X)
        if (S(X + Side, Y + Side) - S(X, Y + Side) - S(X + Side, Y) + S(X, Y) == Side * Side)
          return QRect(Area.left() + X, Area.top() + Y, Side, Side);
    return std::nullopt;
  }
  int Count(const QRect& Area, quint32 Color) const {
    int N = 0;
    for (int Y = Area.top(); Y <= Area.bottom(); ++Y)
      for (int X = Area.left(); X <= Area.right(); ++X) N += At(X, Y) == Color ? 1 : 0;
    return N;
  }
};

QByteArray Run(const QString& Program, const QStringList& Arguments, const QString& Display,
               int* ExitCode = nullptr) {
  QProcess Process;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("DISPLAY"), Display);
  Process.setProcessEnvironment(Environment);
  Process.start(Program, Arguments);
  if (!Process.waitForFinished(20000)) {
    qWarning("%s still runs after 20 s; killed", qPrintable(Program));
    Process.kill();
    Process.waitForFinished(20000);
    if (ExitCode != nullptr) *ExitCode = -1;
    return {};
  }
  if (ExitCode != nullptr)
    *ExitCode = Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
  return Process.readAllStandardOutput();
}

// Starts Xvfb with one screen of Screen ("WIDTHxHEIGHTxDEPTH") and returns its display once it
// takes connections; empty, after a failed check, when it does not start.
QString StartServer(QProcess& Server, const QString& Xvfb, const QString& XwinInfo,
                    const QString& Screen) {
  // Xvfb picks a free display itself and reports its number on the descriptor given. Without
  // -noreset it would reset whenever its last client leaves, refusing connections meanwhile.
  Server.start(Xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), Screen, QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-noreset")});
  if (!Server.waitForStarted(10000)) {
    qWarning("Xvfb did not start");
    return {};
  }
  QByteArray Number;
  while (!Number.contains('\n') && Server.waitForReadyRead(20000))
    Number += Server.readAllStandardOutput();
  bool Read = false;
  Number.trimmed().toInt(&Read);
  if (!Read) {
    qWarning("Xvfb gave no display: %s", Number.constData());
    return {};
  }
  const QString Display = QStringLiteral(":") + QString::fromLatin1(Number.trimmed());
  // The server takes connections before the program tries to make one.
  QElapsedTimer Waited;
  Waited.start();
  while (!Run(XwinInfo, {QStringLiteral("-root")}, Display).contains("Map State: IsViewable")) {
    if (Waited.elapsed() > 20000) return {};
    QTest::qWait(100);
  }
  return Display;
}

// The program under test: the one just built, or the one ENCLAVE_EXECUTABLE names, such as an
// installed /usr/bin/enclave.
QString Executable() {
  const QString Chosen = qEnvironmentVariable("ENCLAVE_EXECUTABLE");
  return Chosen.isEmpty() ? QStringLiteral(ENCLAVE_EXECUTABLE) : Chosen;
}

}  // namespace

class TestSmoke : public QObject {
  Q_OBJECT

 private slots:
  void windowMapsDrawsAndCloses();
  void largeViewFillsTheScreenAt1920x1080();
  void missingDisplayIsReported_data();
  void missingDisplayIsReported();
};

void TestSmoke::windowMapsDrawsAndCloses() {
  const QString Xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString XwinInfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
  const QString Xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
  QVERIFY2(!Xvfb.isEmpty() && !XwinInfo.isEmpty() && !Xwd.isEmpty(),
           "Xvfb, xwininfo and xwd are needed; scripts/deps.sh installs them");

  QProcess Server;
  const QString Display = StartServer(Server, Xvfb, XwinInfo, QStringLiteral("1024x768x24"));
  QVERIFY(!Display.isEmpty());

  QProcess Program;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("DISPLAY"), Display);
  Environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Program.setProcessEnvironment(Environment);
  Program.setProcessChannelMode(QProcess::ForwardedChannels);
  Program.start(Executable(), {});
  QVERIFY2(Program.waitForStarted(10000), "the program did not start");

  // The window maps.
  QByteArray Info;
  const auto Mapped = [&] {
    Info = Run(XwinInfo, {QStringLiteral("-name"), QStringLiteral("Enclave")}, Display);
    return Info.contains("Map State: IsViewable");
  };
  QTRY_VERIFY_WITH_TIMEOUT(Program.state() != QProcess::Running || Mapped(), 30000);
  QVERIFY2(
      Program.state() == QProcess::Running,
      qPrintable(
          QStringLiteral("the program ended early with exit code %1").arg(Program.exitCode())));
  const auto Field = [&Info](const char* Name) {
    const QRegularExpression Pattern(QString::fromLatin1(Name) + QStringLiteral(":\\s+(-?\\d+)"));
    return Pattern.match(QString::fromLatin1(Info)).captured(1).toInt();
  };
  const QRect Window(Field("Absolute upper-left X"), Field("Absolute upper-left Y"), Field("Width"),
                     Field("Height"));
  QVERIFY(Window.width() >= 729 && Window.height() >= 458);

  // The window carries the application's icon at the small and the large sizes.
  const QString Xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
  QVERIFY2(!Xprop.isEmpty(), "xprop is needed; scripts/deps.sh installs it");
  const QByteArray Icons = Run(
      Xprop, {QStringLiteral("-name"), QStringLiteral("Enclave"), QStringLiteral("_NET_WM_ICON")},
      Display);
  QVERIFY2(Icons.contains("Icon (16 x 16)") && Icons.contains("Icon (128 x 128)"),
           Icons.left(200).constData());

  // Somewhere in the window, wherever the bars and the dock leave the form, the drawing shows
  // 400 x 400 pixels of nothing but the world: grey cell outlines, the lighter grey of free
  // cells, and black and white discs. The screen is looked at again until it shows them, and
  // the chart below them has drawn its lines, however long a busy machine takes to get there.
  const auto World = [](quint32 Color) {
    return Color == 0x808080 || Color == 0xB4B4B4 || Color == 0x000000 || Color == 0xFFFFFF;
  };
  std::optional<TScreenshot> Shot;
  QRect Visible;
  std::optional<QRect> Drawing;
  QRect BelowForm;
  QString Seen = QStringLiteral("no screenshot");
  const auto Drawn = [&] {
    int XwdExit = -1;
    Shot = TScreenshot::FromXwd(
        Run(Xwd, {QStringLiteral("-root"), QStringLiteral("-silent")}, Display, &XwdExit));
    if (XwdExit != 0 || !Shot) {
      Seen = QStringLiteral("xwd ended with %1, or its screenshot has a layout not read here")
                 .arg(XwdExit);
      return false;
    }
    Visible = Window & QRect(0, 0, Shot->Width, Shot->Height);
    Drawing = Shot->FindSquare(Visible, 400, World);
    if (!Drawing) {
      Seen = QStringLiteral("no 400 x 400 drawing of the world on screen");
      return false;
    }
    BelowForm = QRect(Visible.left(), Drawing->bottom() + 1, Visible.width(),
                      Visible.bottom() - Drawing->bottom());
    Seen = QStringLiteral("chart pixels: %1 and %2")
               .arg(Shot->Count(BelowForm, 0x1F5FBF))
               .arg(Shot->Count(BelowForm, 0xD9730D));
    return Shot->Count(BelowForm, 0x1F5FBF) > 400 && Shot->Count(BelowForm, 0xD9730D) > 400;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(Drawn(), qPrintable(Seen), 30000);
  QCOMPARE(Program.state(), QProcess::Running);
  const int Outline = Shot->Count(*Drawing, 0x808080);
  const int Free = Shot->Count(*Drawing, 0xB4B4B4);
  const int Black = Shot->Count(*Drawing, 0x000000);
  const int White = Shot->Count(*Drawing, 0xFFFFFF);
  QCOMPARE(Outline + Free + Black + White, 400 * 400);
  QVERIFY(Outline > 10000);
  QVERIFY(Free > 5000);
  QVERIFY(Black > 10000);
  QVERIFY(White > 10000);

  // Below the form, the chart draws both measures as lines in their own colours, far more of
  // them than the legend's two small squares: Drawn waited for them.

  // At the very bottom, the status line carries the measures as dark text on the right.
  const QRect StatusLine(Visible.left() + Visible.width() / 3, Visible.bottom() - 20,
                         Visible.width() - Visible.width() / 3, 21);
  int Text = 0;
  for (int Y = StatusLine.top(); Y <= StatusLine.bottom(); ++Y)
    for (int X = StatusLine.left(); X <= StatusLine.right(); ++X) {
      const quint32 P = Shot->At(X, Y);
      Text += ((P >> 16 & 0xFF) + (P >> 8 & 0xFF) + (P & 0xFF)) < 3 * 0x50 ? 1 : 0;
    }
  QVERIFY2(Text > 150, qPrintable(QStringLiteral("dark pixels in the status line: %1").arg(Text)));

  // Asked to terminate, it closes its window and ends normally.
  Program.terminate();
  QVERIFY(Program.waitForFinished(20000));
  QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(Program.exitCode(), 0);

  Server.terminate();
  QVERIFY(Server.waitForFinished(20000));
}

// F11 shows the large view over the whole 1920 x 1080 screen, the default world as high as the
// screen: a square of 1080 pixels with nothing but the world's colours (no blending), its grid
// lines one pixel thin. Esc closes it again.
void TestSmoke::largeViewFillsTheScreenAt1920x1080() {
  QStringList Tools;
  for (const char* Name : {"Xvfb", "xwininfo", "xwd", "openbox", "xdotool"})
    Tools << QStandardPaths::findExecutable(QLatin1String(Name));
  QVERIFY2(!Tools.contains(QString()),
           "Xvfb, xwininfo, xwd, openbox and xdotool are needed; scripts/deps.sh installs them");
  const QString &XwinInfo = Tools[1], &Xwd = Tools[2], &XdoTool = Tools[4];
  QProcess Server;
  const QString Display = StartServer(Server, Tools[0], XwinInfo, QStringLiteral("1920x1080x24"));
  QVERIFY(!Display.isEmpty());
  // Full screen is a window manager's business.
  QProcess Manager;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert(QStringLiteral("DISPLAY"), Display);
  Environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  Manager.setProcessEnvironment(Environment);
  Manager.start(Tools[3], {});
  QVERIFY(Manager.waitForStarted(10000));
  // A window mapped while the manager is still taking over the screen can be left unmanaged,
  // so the program starts only once the manager has announced itself on the root window.
  const QString Xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
  QVERIFY2(!Xprop.isEmpty(), "xprop is needed; scripts/deps.sh installs it");
  QTRY_VERIFY_WITH_TIMEOUT(
      Run(Xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, Display)
          .contains("window id"),
      30000);

  QProcess Program;
  Program.setProcessEnvironment(Environment);
  Program.setProcessChannelMode(QProcess::ForwardedChannels);
  Program.start(Executable(),
                {QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--paused")});
  QVERIFY2(Program.waitForStarted(10000), "the program did not start");
  QString Id;
  QString Seen;
  const auto Mapped = [&] {
    const QByteArray Info =
        Run(XwinInfo, {QStringLiteral("-name"), QStringLiteral("Enclave")}, Display);
    Id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)"))
             .match(QString::fromLatin1(Info))
             .captured(1);
    if (Info.contains("Map State: IsViewable")) return !Id.isEmpty();
    Seen = QString::fromLatin1(
        Run(XwinInfo, {QStringLiteral("-root"), QStringLiteral("-tree")}, Display).left(2000));
    return false;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(
      Program.state() == QProcess::Running && Mapped(),
      qPrintable(QStringLiteral("no viewable window named Enclave; the "
                                "program %1; the windows:\n%2")
                     .arg(Program.state() == QProcess::Running ? QStringLiteral("runs")
                                                               : QStringLiteral("ended"),
                          Seen)),
      30000);
  // Not --sync: it can wait for an activation that a busy server reports late; the key
  // below goes to the window by its id anyway.
  Run(XdoTool, {QStringLiteral("windowactivate"), Id}, Display);
  Run(XdoTool, {QStringLiteral("key"), QStringLiteral("--window"), Id, QStringLiteral("F11")},
      Display);

  QByteArray Info;
  const auto Large = [&] {
    Info =
        Run(XwinInfo, {QStringLiteral("-name"), QStringLiteral("Enclave – Large View")}, Display);
    return Info.contains("Map State: IsViewable") && Info.contains("Width: 1920") &&
           Info.contains("Height: 1080");
  };
  QTRY_VERIFY_WITH_TIMEOUT(Large(), 20000);
  // The screen is looked at again until the view has drawn the world.
  const auto World = [](quint32 Color) {
    return Color == 0x808080 || Color == 0xB4B4B4 || Color == 0x000000 || Color == 0xFFFFFF;
  };
  std::optional<TScreenshot> Shot;
  std::optional<QRect> Picture;
  const auto Drawn = [&] {
    int XwdExit = -1;
    Shot = TScreenshot::FromXwd(
        Run(Xwd, {QStringLiteral("-root"), QStringLiteral("-silent")}, Display, &XwdExit));
    if (XwdExit != 0 || !Shot) return false;
    Picture = Shot->FindSquare(QRect(0, 0, Shot->Width, Shot->Height), 1080, World);
    return Picture.has_value();
  };
  QTRY_VERIFY2_WITH_TIMEOUT(Drawn(), "no 1080 x 1080 picture of the world on the screen", 30000);
  // The world is drawn afresh at the scale that fills the screen's height, 1080 / 404, not
  // stretched: each of the 40 columns of cells has a grey outline on its left and right edge,
  // each still one pixel wide, and nothing between them is grey from top to bottom.
  int Outlines = 0;
  for (int X = 0; X < 1080; ++X)
    Outlines += Shot->Count(QRect(Picture->left() + X, Picture->top(), 1, 1080), 0x808080) > 900;
  QCOMPARE(Outlines, 40 * 2);
  Run(XdoTool, {QStringLiteral("key"), QStringLiteral("Escape")}, Display);
  QTRY_VERIFY_WITH_TIMEOUT(!Large(), 20000);

  Program.terminate();
  QVERIFY(Program.waitForFinished(20000));
  QCOMPARE(Program.exitCode(), 0);
  Manager.terminate();
  QVERIFY(Manager.waitForFinished(20000));
  Server.terminate();
  QVERIFY(Server.waitForFinished(20000));
}

void TestSmoke::missingDisplayIsReported_data() {
  QTest::addColumn<QString>("Display");
  QTest::newRow("no display set") << QString();
  // A display number no server here listens on.
  QTest::newRow("display not reachable") << QStringLiteral(":1987");
}

void TestSmoke::missingDisplayIsReported() {
  QFETCH(QString, Display);
  if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X1987"))) QSKIP("display :1987 exists here");
  QProcess Program;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.remove(QStringLiteral("DISPLAY"));
  Environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!Display.isEmpty()) Environment.insert(QStringLiteral("DISPLAY"), Display);
  Program.setProcessEnvironment(Environment);
  Program.start(Executable(), {});
  QVERIFY(Program.waitForFinished(20000));
  // A plain message and exit status 1, not an abort.
  QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
  QCOMPARE(Program.exitCode(), 1);
  const QByteArray Errors = Program.readAllStandardError();
  QVERIFY2(Errors.contains("enclave:") && Errors.contains("display"), Errors.constData());
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
