#pragma once
// Bounded file access for the panels' own files (address files, network
// settings). Paths are the unit's real paths; tests move them under a private
// folder with SetRootForTests; otherwise they go through Platform::FilePath.

#include <QByteArray>
#include <QString>

namespace FpFiles {
// The path as the program must open it.
QString Path(const char* pUnitPath);
// Empty text restores the real root.
void SetRootForTests(const QString& Root);
// Reads at most MaxBytes; false when the file cannot be opened.
bool ReadBounded(const char* pUnitPath, qint64 MaxBytes, QByteArray* pOut);
// Writes the bytes in full (created owner-only, truncated); false on failure.
bool WriteAll(const char* pUnitPath, const QByteArray& Bytes);
// Appends the line (created when missing), on a line of its own even when the
// file does not end with a line feed; false on failure.
bool AppendLine(const char* pUnitPath, const QByteArray& Line);
bool Exists(const char* pUnitPath);
// Removes the file; true when it is gone afterwards.
bool Remove(const char* pUnitPath);
}  // namespace FpFiles
