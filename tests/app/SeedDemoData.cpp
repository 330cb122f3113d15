// Prepares a data folder for a long run of the real program against marnox-feed's demo race:
// the demo board's configuration, written as the demo writes it into its temporary folder.
//   marnox_seed_demo DATA_DIR MARNOX_EXE
// (the executable's path names the database file, as in the program).
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QString>

#include "app/DemoConfig.h"
#include "app/TMainController.h"
#include "storage/AppVersion.h"
#include "storage/TDM1.h"

int main(int _Argc, char** _Argv) {
    QCoreApplication app(_Argc, _Argv);
    if (_Argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR MARNOX_EXE\n", _Argv[0]);
        return 2;
    }
    try {
        TDM1 dm(QString::fromLocal8Bit(_Argv[1]),
                TDM1Options{.ExePath = QString::fromLocal8Bit(_Argv[2])});
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.OpenDataset();
        SeedDemoConfiguration(dm);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "marnox_seed_demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
