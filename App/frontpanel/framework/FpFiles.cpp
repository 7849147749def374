/*
 * Opens, reads, writes and removes files after mapping each unit path through Path. A root set for
 * tests replaces the platform mapping for all of them until it is cleared. The root is plain
 * static state, so it has to be set before the calls it should affect.
 */
#include "FpFiles.h"

#include <Platform/Platform.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString TestRoot;
bool TestRootSet = false;
}  // namespace

namespace FpFiles {

QString Path(const char* pUnitPath) {
    if (!TestRootSet) return QString::fromLocal8Bit(Platform::FilePath(pUnitPath).c_str());
    QString Unit = QString::fromLatin1(pUnitPath);
    // No separator is added, so unit paths must begin with '/': root "/tmp/x//" and "/etc/a" give
    // "/tmp/x/etc/a".
    QString Prefix = TestRoot;
    while (Prefix.endsWith('/')) Prefix.chop(1);
    return Prefix + Unit;
}

void SetRootForTests(const QString& NewRoot) {
    TestRoot = NewRoot;
    TestRootSet = !NewRoot.isEmpty();
}

bool ReadBounded(const char* pUnitPath, qint64 MaxBytes, QByteArray* pOut) {
    // The output is emptied first, so a failed open leaves no old bytes behind.
    pOut->clear();
    QFile File(Path(pUnitPath));
    if (!File.open(QIODevice::ReadOnly)) return false;
    *pOut = File.read(MaxBytes);
    return true;
}

bool WriteAll(const char* pUnitPath, const QByteArray& Bytes) {
    QFile File(Path(pUnitPath));
    if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    bool bOk = File.write(Bytes) == Bytes.size();
    File.close();
    // write() may only fill QFile's buffer, so the error is read after close() has flushed it.
    return bOk && File.error() == QFileDevice::NoError;
}

bool AppendLine(const char* pUnitPath, const QByteArray& Line) {
    QFile File(Path(pUnitPath));
    if (!File.open(QIODevice::ReadWrite | QIODevice::Append)) return false;
    QByteArray Bytes;
    if (File.size() > 0) {
        // A second handle reads the last byte, leaving the append handle's position alone.
        // Appending "b" to a file holding "a" gives "a\nb"; no line feed is added after the line
        // itself.
        QFile Tail(Path(pUnitPath));
        if (Tail.open(QIODevice::ReadOnly) && Tail.seek(Tail.size() - 1) && Tail.read(1) != "\n")
            Bytes = "\n";
    }
    Bytes += Line;
    bool bOk = File.write(Bytes) == Bytes.size();
    File.close();
    return bOk && File.error() == QFileDevice::NoError;
}

bool Exists(const char* pUnitPath) { return QFileInfo::exists(Path(pUnitPath)); }

bool Remove(const char* pUnitPath) {
    QString P = Path(pUnitPath);
    if (!QFileInfo::exists(P)) return true;
    return QFile::remove(P);
}

}  // namespace FpFiles
