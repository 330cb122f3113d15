#pragma once
// A throw-away HOME for a benchmark and everything it starts; Apply() points this process's
// HOME and XDG folders at it.

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class TBenchHome {
public:
    TBenchHome();
    QString Path() const { return FDir.path(); }
    void Apply() const;
    QProcessEnvironment Environment() const;

private:
    QTemporaryDir FDir;
};
