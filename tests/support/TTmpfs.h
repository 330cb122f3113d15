#pragma once
// A small tmpfs mounted on a fresh folder for the object's life, to run writes on a nearly full
// disk. Mounting needs the right to (root in CI): Mounted() is false elsewhere, Error() says
// why, and the tests skip. Linux only.

#include <QString>
#include <QTemporaryDir>

class TTmpfs {
public:
    explicit TTmpfs(qint64 _SizeBytes);
    ~TTmpfs();
    TTmpfs(const TTmpfs&) = delete;
    TTmpfs& operator=(const TTmpfs&) = delete;

    bool Mounted() const { return FMounted; }
    const QString& Error() const { return FError; }
    // The mounted folder, without a final separator.
    QString Path() const { return FDir.path(); }

    // A filler file takes every free byte but _FreeBytes (the filesystem counts whole pages).
    // Throws when the filesystem cannot be filled.
    void Fill(qint64 _FreeBytes);
    // Removes the filler: the space is free again.
    void Unfill();
    // Remounts it read-only, or writable again (files already open keep their mode). Throws
    // when the remount fails.
    void SetReadOnly(bool _ReadOnly);
    qint64 FreeBytes() const;

private:
    QTemporaryDir FDir;
    bool FMounted = false;
    QString FError;
};
