/*
 * Answers requests from outside the process with pictures, taps and text listings of one window.
 * Install stores the window, leads three signals through a socket pair into the Qt event loop and
 * starts a timer whose ticks look for three request files. Both routes end in the FpCapture
 * functions, which therefore run in the event loop and may touch widgets. Numbered pictures from
 * either route share one counter. AtExit stands apart and is called with a window that still
 * exists.
 */
#include "ScreenCapture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "FpVariant.h"
#include "Platform/Platform.h"

namespace {
// Index 1 is written by the signal handler, index 0 is read in the event loop. The value -1 means
// not created yet, which is how Install knows its first call.
int SignalPipe[2] = {-1, -1};
// A QPointer becomes null when the window is destroyed, so a late request meets the null checks of
// PanelImage, Tap and ShownTexts and not a dangling pointer.
QPointer<QWidget> Window;
int RequestCount = 0;

// Runs in signal context, where Qt calls and printf are not allowed but write() is. It passes the
// signal number on as one byte and leaves the work to the notifier. As the write end does not
// block, a full buffer loses the byte and does not hang the program.
void OnSignal(int Signal) {
    char Byte = static_cast<char>(Signal);
    ssize_t Rc = ::write(SignalPipe[1], &Byte, 1);
    (void)Rc;
}

QString ProgramName() {
    QString Name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return Name.isEmpty() ? QStringLiteral("panel") : Name;
}

QString Folder() { return QString::fromLocal8Bit(Platform::PictureFolder().c_str()); }

QString RequestFolder() { return QString::fromLocal8Bit(Platform::RequestFolder().c_str()); }

// Uses up a number on each call, even when the picture then fails. For a program named panel the
// first call gives panel-1.png, the second panel-2.png; a restarted process begins at 1 again.
QString NextRequestPath() {
    QString Dir = Folder();
    if (Dir.isEmpty()) Dir = QDir::currentPath();
    return QStringLiteral("%1/%2-%3.png").arg(Dir, ProgramName()).arg(++RequestCount);
}

// A request file in the simulation root: taken (removed) at the next tick,
// answered with a picture at the path it names, or at the next numbered one.
void PollRequestFile() {
    const QString Root = RequestFolder();
    if (Root.isEmpty()) return;
    QString Request = Root + "/" + FpCapture::pRequestFile;
    QFile File(Request);
    if (!File.open(QIODevice::ReadOnly)) return;
    // Trimming lets a path written with a trailing newline work; a file with only white space
    // counts as empty.
    QString Target = QString::fromLocal8Bit(File.read(4096)).trimmed();
    File.close();
    // Removed before the work is done, so a request that fails is not repeated at each tick.
    File.remove();
    if (Target.isEmpty()) Target = NextRequestPath();
    // Written aside and renamed, so whoever waits for it never sees half a file.
    QImage Image = FpCapture::PanelImage(Window);
    // The temporary name lies in the target's own folder, since rename() cannot move a file to
    // another file system.
    QString Part = Target + ".part";
    QDir().mkpath(QFileInfo(Target).absolutePath());
    bool bOk = !Image.isNull() && Image.save(Part, "PNG") &&
               std::rename(QFile::encodeName(Part).constData(), QFile::encodeName(Target).constData()) == 0;
    if (!bOk) QFile::remove(Part);
    std::printf("%s %s\n",
                bOk ? "Screen picture written:" : "Screen picture failed:", Target.toLocal8Bit().constData());
    std::fflush(stdout);
}

// A tap request file: "x y" in window pixels, taken at the next tick.
void PollTapFile() {
    const QString Root = RequestFolder();
    if (Root.isEmpty()) return;
    QFile File(Root + "/" + FpCapture::pTapFile);
    if (!File.open(QIODevice::ReadOnly)) return;
    // simplified() trims and folds white space, so " 120   45\n" gives the two words 120 and 45.
    // With another number of words both flags stay false and the request is dropped.
    const QList<QByteArray> Words = File.read(64).simplified().split(' ');
    File.close();
    File.remove();
    bool bOkX = false, bOkY = false;
    const int X = Words.size() == 2 ? Words[0].toInt(&bOkX) : 0;
    const int Y = Words.size() == 2 ? Words[1].toInt(&bOkY) : 0;
    if (!bOkX || !bOkY || !FpCapture::Tap(Window, QPoint(X, Y))) {
        std::printf("Tap request dropped: not a point of the window.\n");
    } else {
        std::printf("Tap at %d,%d\n", X, Y);
    }
    std::fflush(stdout);
}
// A text request file: the path it holds gets the shown texts.
void PollTextFile() {
    const QString Root = RequestFolder();
    if (Root.isEmpty()) return;
    QFile File(Root + "/" + FpCapture::pTextFile);
    if (!File.open(QIODevice::ReadOnly)) return;
    const QString Target = QString::fromLocal8Bit(File.read(4096)).trimmed();
    File.close();
    File.remove();
    const QString Part = Target + ".part";
    QFile Out(Part);
    // An empty request fails here; unlike a picture request it has no numbered name to fall back
    // on.
    bool bOk = !Target.isEmpty() && Out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (bOk) {
        bOk = Out.write(FpCapture::ShownTexts(Window).toUtf8()) >= 0;
        // Closing flushes the buffered text, so it must come before the rename makes the file
        // visible under its final name.
        Out.close();
        bOk = bOk &&
              std::rename(QFile::encodeName(Part).constData(), QFile::encodeName(Target).constData()) == 0;
    }
    if (!bOk) QFile::remove(Part);
    std::printf("%s %s\n",
                bOk ? "Screen texts written:" : "Screen texts failed:", Target.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Backslashes are doubled first, or those added for line breaks and tabs would be doubled too. A
// line break becomes \n, while a typed backslash followed by n becomes \\n, so a reader can tell
// them apart.
QString OneLine(QString Text) {
    return Text.replace('\\', QStringLiteral("\\\\"))
        .replace('\n', QStringLiteral("\\n"))
        .replace('\t', QStringLiteral("\\t"));
}
}  // namespace

namespace FpCapture {

QString ShownTexts(QWidget* pWindow) {
    QString Result;
    if (pWindow == nullptr || !pWindow->isVisible()) return Result;
    for (QWidget* pWidget : pWindow->findChildren<QWidget*>()) {
        // Also skips children whose own flag is visible but which sit inside a hidden parent, such
        // as the pages behind the current one.
        if (!pWidget->isVisibleTo(pWindow)) continue;
        // Mapped to window coordinates, the ones Tap expects: a widget listed at 100,40,60,20 can
        // be tapped in its middle at 130,50.
        const QRect Box(pWidget->mapTo(pWindow, QPoint(0, 0)), pWidget->size());
        const QString Head = QStringLiteral("%1\t%2,%3,%4,%5\t")
                                 .arg(QString::fromLatin1(pWidget->metaObject()->className()))
                                 .arg(Box.x())
                                 .arg(Box.y())
                                 .arg(Box.width())
                                 .arg(Box.height());
        // Widgets of none of the four kinds tested here add no line.
        if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) {
            Result += Head + OneLine(pLabel->text()) + "\n";
        } else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget)) {
            Result += Head + OneLine(pButton->text()) + "\n";
        } else if (auto* pSlider = qobject_cast<QAbstractSlider*>(pWidget)) {
            Result += Head + QString::number(pSlider->value()) + "\n";
        } else if (auto* pView = qobject_cast<QAbstractItemView*>(pWidget)) {
            const QAbstractItemModel* pModel = pView->model();
            if (pModel == nullptr) continue;
            // Rows are counted below the view's root index, so only that one level is listed;
            // children of a tree's rows are left out.
            for (int Row = 0; Row < pModel->rowCount(pView->rootIndex()); ++Row) {
                QStringList Cells;
                for (int Column = 0; Column < pModel->columnCount(pView->rootIndex()); ++Column)
                    Cells << pModel->index(Row, Column, pView->rootIndex()).data(Qt::DisplayRole).toString();
                Result += Head + OneLine(Cells.join(QStringLiteral(" | "))) + "\n";
            }
        }
    }
    return Result;
}

bool Tap(QWidget* pWindow, const QPoint& Point) {
    // The right and lower edges are exclusive: a window 800 wide takes x from 0 to 799.
    if (pWindow == nullptr || !pWindow->rect().contains(Point)) return false;
    QWidget* pTarget = pWindow->childAt(Point);
    // childAt() gives null over bare background, and the window itself then gets the tap.
    if (pTarget == nullptr) pTarget = pWindow;
    const QPoint Local = pTarget->mapFrom(pWindow, Point);
    const QPoint Global = pWindow->mapToGlobal(Point);
    // Sent, not posted: an unaccepted press climbs to the parents as a touch would.
    QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Goes to the widget that got the press, as Qt does for a held mouse button. The last button
    // argument is NoButton because nothing is held down after a release.
    QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(pTarget, &Press);
    QCoreApplication::sendEvent(pTarget, &Release);
    return true;
}

// A null widget gives a null image, which callers detect with isNull(). RGB32 drops the alpha
// channel, so the saved picture is opaque.
QImage PanelImage(QWidget* pWidget) {
    if (pWidget == nullptr) return QImage();
    QImage Image = pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (FpVariant::Get().bExchangeRedBlue) Image = Image.rgbSwapped();
    return Image;
}

bool Grab(QWidget* pWidget, const QString& Path) {
    QImage Image = PanelImage(pWidget);
    if (Image.isNull()) return false;
    // Image.save() does not create folders, so missing ones are made first.
    QDir().mkpath(QFileInfo(Path).absolutePath());
    bool bOk = Image.save(Path, "PNG");
    std::printf("%s %s\n",
                bOk ? "Screen picture written:" : "Screen picture failed:", Path.toLocal8Bit().constData());
    std::fflush(stdout);
    return bOk;
}

void Install(QWidget* pWindow) {
    Window = pWindow;
    // A later call only changes the window; the socket pair, handlers and timer are set up once,
    // or each request would be answered twice.
    if (SignalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, SignalPipe) != 0) return;
    ::fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
    // Owned by qApp, so the application object must exist before Install is called.
    QSocketNotifier* pNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(pNotifier, &QSocketNotifier::activated, qApp, [] {
        char Byte = 0;
        // Takes one byte per activation; if more are waiting, the notifier fires again, so two
        // quick SIGUSR1 bytes give two pictures.
        if (::read(SignalPipe[0], &Byte, 1) != 1) return;
        if (Byte == SIGUSR1) {
            Grab(Window, NextRequestPath());
        } else {
            QCoreApplication::quit();
        }
    });
    struct sigaction Action = {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    // System calls interrupted by these signals are resumed where possible and do not fail with
    // EINTR.
    Action.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
    sigaction(SIGINT, &Action, nullptr);

    QTimer* pPoll = new QTimer(qApp);
    // Slots run in the order they are connected: with all three files waiting, the picture shows
    // the window before the tap, and the texts are read after it.
    QObject::connect(pPoll, &QTimer::timeout, qApp, &PollRequestFile);
    QObject::connect(pPoll, &QTimer::timeout, qApp, &PollTapFile);
    QObject::connect(pPoll, &QTimer::timeout, qApp, &PollTextFile);
    pPoll->start(RequestPollMs);
}

// Without a picture folder nothing is written; there is no fallback to the working folder as in
// NextRequestPath.
void AtExit(QWidget* pWindow) {
    QString Dir = Folder();
    if (Dir.isEmpty() || pWindow == nullptr) return;
    Grab(pWindow, QStringLiteral("%1/%2.png").arg(Dir, ProgramName()));
}

}  // namespace FpCapture
