#include "program/Program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "app/BoardTexts.h"
#include "app/DemoConfig.h"
#include "app/TCommandLine.h"
#include "app/TCommandReader.h"
#include "app/TEventLog.h"
#include "app/TGuardedApplication.h"
#include "app/THeadlessCommands.h"
#include "app/THeadlessView.h"
#include "app/TMainController.h"
#include "app/TSignalWatcher.h"
#include "feedserver/TDemoRace.h"
#include "feedserver/TFeedRecorder.h"
#include "feedserver/TFeedServer.h"
#include "feedserver/TRMonitorDemoRace.h"
#include "mqtt/MqttCommandLine.h"
#include "mqtt/TMqttBridge.h"
#include "relay/BoardProbe.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/AppVersion.h"
#include "storage/TMqttSettings.h"
#include "storage/TStorageError.h"
#include "web/HeadlessWebCommand.h"
#include "web/TWebAccess.h"
#include "web/TWebFront.h"

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef MARNOX_HAS_GUI
#include <QApplication>

#include "program/MqttSettingsPage.h"
#include "program/TMainWindowView.h"
#include "ui/TfrmMainFMX.h"
#endif

namespace {

// Headless demo: once the feed server has closed its clients, the last blocks still have to be
// read (100 ms tick) and parsed (250 ms tick) before the program ends.
constexpr int DemoDrainMs = 600;

void PrintError(const QString& _Text) {
    std::fprintf(stderr, "marnox: %s\n", qPrintable(_Text));
    std::fflush(stderr);
}

// The event log goes to standard output, which the program does not control: a pipe whose
// reader has gone makes every write fail, and that must never end the program (SIGPIPE would,
// until Qt ignores it with the first socket). A closed stream is reopened on /dev/null, or the
// next file or socket opened would take its number and receive the log.
void GuardStandardStreams() {
#ifndef Q_OS_WIN
    std::signal(SIGPIPE, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd); // dup2 leaves close-on-exec off: the stream stays a stream
                ::close(null);
            } else if (null == fd) {
                ::fcntl(fd, F_SETFD, 0);
            }
        }
    }
#endif
}

void SetApplicationNames() {
    QCoreApplication::setApplicationName(QStringLiteral("marnox"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quorbeck"));
    QCoreApplication::setApplicationVersion(VersionTextOf(GetAppVersion()));
}

// --help, --version and a wrong command line: answered without a display.
int AnswerCommandLine(int _Argc, char** _Argv, const TCommandLine& _Line) {
    QCoreApplication app(_Argc, _Argv);
    SetApplicationNames();
    if (!_Line.Error.isEmpty()) {
        PrintError(_Line.Error + QStringLiteral(" (see --help)"));
        return 2;
    }
    QCommandLineParser parser;
    AddProgramOptions(parser);
    parser.process(app); // prints help or version and exits
    return 0;
}

// The command line's simulated boards (the demo's first), through the HID layer exactly like
// real boards: they arrive once the loop runs.
void AddSimulatedBoards(THidDeviceController& _Controller, const TCommandLine& _Line) {
    if (_Line.SimulatedBoards.isEmpty() && !_Line.Demo) {
        return;
    }
    auto* source = _Controller.AddSource(std::make_unique<TSimulatedBoardSource>());
    if (_Line.Demo) {
        source->AddBoard(DemoBoardId);
    }
    for (qsizetype i = 0; i < _Line.SimulatedBoards.size(); ++i) {
        source->AddBoard(_Line.SimulatedBoards[i], _Line.SimulatedRelayCounts.value(i, 2));
    }
}

// --web-codes: the codes a tablet asks for, made at the first start like the web page would.
int PrintWebCodes(int _Argc, char** _Argv) {
    QCoreApplication app(_Argc, _Argv);
    SetApplicationNames();
    TWebAccess access;
    try {
        access.LoadOrCreateCodes();
    } catch (const TStorageError& _E) {
        PrintError(QStringLiteral("cannot keep the web access codes: %1")
                       .arg(QString::fromUtf8(_E.what())));
        return 1;
    }
    std::printf("view\t%s\ncontrol\t%s\n", qPrintable(access.Codes().View),
                qPrintable(access.Codes().Control));
    return 0;
}

// --list-boards: the boards plugged in now, one line each, without a database or settings.
int ListBoards(int _Argc, char** _Argv, const TCommandLine& _Line) {
    QCoreApplication app(_Argc, _Argv);
    SetApplicationNames();
    THidDeviceController controller;
    AddSimulatedBoards(controller, _Line);
    // Arrivals come on the event loop; a few turns let every source report.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
    }
    TEventLog log;
    const std::vector<TBoardStatus> boards = ProbeBoards(controller);
    for (const TBoardStatus& board : boards) {
        log.Write(QStringLiteral("board"), BoardLineFields(board));
    }
    return boards.empty() ? 2 : 0;
}

// What a run holds besides the controller and its front: the demo's folder and feed server,
// the simulated boards and the recorder.
class TRun {
public:
    explicit TRun(const TCommandLine& _Line) : FLine(_Line) {}

    // Before the controller: the demo server's port and folder, the record file.
    bool Prepare(bool _Headless, TMainControllerOptions& _Options) {
        _Options.DataDir = FLine.DataDir;
        _Options.Host = FLine.Host;
        _Options.Port = FLine.Port;
        if (FLine.Immediate) {
            _Options.Immediate = true;
        }
        _Options.Protocol = FLine.Protocol;
        if (FLine.Demo) {
            // The demo leaves the operator's settings and start-at-logon entry alone.
            _Options.WriteSettings = false;
            if (!FLine.DataDir) {
                FDemoDir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                           QStringLiteral("/marnox-demo-XXXXXX"));
                if (!FDemoDir->isValid()) {
                    PrintError(QStringLiteral("cannot create a demo data folder: %1")
                                   .arg(FDemoDir->errorString()));
                    return false;
                }
                _Options.DataDir = FDemoDir->path();
            }
            TFeedServerOptions server;
            // Headless, the run ends with the race; with a window the race starts over.
            server.Once = _Headless;
            server.Loop = !_Headless;
            FServer = std::make_unique<TFeedServer>(FLine.Protocol == TTimingProtocol::tpRMonitor
                                                        ? TRMonitorDemoRace::Schedule()
                                                        : TDemoRace::Schedule(),
                                                    server);
            QString error;
            if (!FServer->Listen(0, &error)) {
                PrintError(QStringLiteral("cannot start the demo feed server: %1").arg(error));
                return false;
            }
            _Options.Host = QStringLiteral("127.0.0.1");
            _Options.Port = FServer->Port();
        }
        if (FLine.Record) {
            QString error;
            if (!FRecorder.Open(*FLine.Record, &error)) {
                PrintError(QStringLiteral("cannot record to %1: %2").arg(*FLine.Record, error));
                return false;
            }
        }
        return true;
    }

    // After FormCreate, before the event loop: boards plugged in, demo configuration, record.
    void Start(TMainController& _Controller) {
        if (FDemoDir && _Controller.DataModule() != nullptr) {
            _Controller.Guard([&] { SeedDemoConfiguration(*_Controller.DataModule()); });
        }
        if (_Controller.RelayListObject() != nullptr) {
            AddSimulatedBoards(_Controller.RelayListObject()->HidDevController(), FLine);
        }
        if (FRecorder.IsOpen()) {
            // A failed write closes the recorder: one error, then the race goes on unrecorded.
            QObject::connect(&_Controller.TimingLink(), &TTimingLink::LineReceived,
                             &_Controller.TimingLink(), [this, &_Controller](const QString& _L) {
                                 if (FRecorder.IsOpen() && !FRecorder.Record(_L)) {
                                     _Controller.ReportError(
                                         QStringLiteral("Cannot record the feed, recording "
                                                        "stopped: %1")
                                             .arg(FRecorder.ErrorString()));
                                 }
                             });
        }
    }

    TFeedServer* Server() { return FServer.get(); }

private:
    const TCommandLine& FLine;
    std::unique_ptr<QTemporaryDir> FDemoDir;
    std::unique_ptr<TFeedServer> FServer;
    TFeedRecorder FRecorder;
};

// The broker settings as stored when the run began, and what the run could not use of them.
struct TMqttStart {
    TMqttSettings Stored;
    QString Note;
};

// The node on the broker, once the controller has its boards; its lines go to _Write.
std::unique_ptr<TMqttBridge>
StartBridge(TMainController& _Controller, const std::optional<TMqttBridgeOptions>& _Options,
            const std::function<void(const QString&, const QStringList&)>& _Write) {
    if (!_Options) {
        return nullptr;
    }
    auto bridge = std::make_unique<TMqttBridge>(_Controller, *_Options);
    QObject::connect(bridge.get(), &TMqttBridge::Event, &_Controller, _Write);
    bridge->Start();
    return bridge;
}

int RunHeadless(int _Argc, char** _Argv, const TCommandLine& _Line,
                const std::optional<TMqttBridgeOptions>& _Mqtt, const TMqttStart& _Start) {
    const bool following = _Mqtt && !_Mqtt->Follow.isEmpty();
    TGuardedApplication<QCoreApplication> app(_Argc, _Argv);
    SetApplicationNames();
    TEventLog log;
    app.OnError = [&log](const QString& _Text) { log.Error(_Text); };

    TRun run(_Line);
    TMainControllerOptions options;
    // A service: the desktop's start-at-login entry is the window's business.
    options.StartAtLoginEntry = false;
    options.TimingLink = !following;
    if (!run.Prepare(true, options)) {
        return 1;
    }
    THeadlessView view(log);
    TMainController controller(view, std::move(options));
    QObject::connect(
        &controller, &TMainController::Event, &controller,
        [&log](const QString& _Kind, const QStringList& _Fields) { log.Write(_Kind, _Fields); });

    std::unique_ptr<TMqttBridge> bridge;
    bool shuttingDown = false;
    const auto shutdown = [&] {
        if (shuttingDown) {
            return;
        }
        shuttingDown = true;
        controller.FormClose();
        if (bridge) {
            bridge->Stop();
        }
        QCoreApplication::exit(0);
    };
    TSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &TSignalWatcher::Received, &controller, shutdown);

    controller.FormCreate();
    if (controller.Terminated()) {
        return 1;
    }
    run.Start(controller);
    if (!_Start.Note.isEmpty()) {
        log.Error(_Start.Note);
    }
    bridge = StartBridge(controller, _Mqtt, [&log](const QString& _Kind, const QStringList& _F) {
        log.Write(_Kind, _F);
    });
    if (bridge) {
        // Every line of the log goes to the broker's event topic, the view's errors included.
        bridge->TakeEventsFromLog();
        log.OnWrite = [&bridge](const QString& _Kind, const QStringList& _Fields) {
            if (bridge) {
                bridge->PublishEvent(_Kind, _Fields);
            }
        };
    }
    // The web page: --web's address, else the stored one; each change said in the log.
    TWebFront web(controller, _Line.WebAddress, _Line.WebPort);
    web.Start();
    if (!web.Listening().isEmpty()) {
        SayWebServed(web, log);
    }
    // Commands on standard input; its end (a service without a terminal) changes nothing.
    THeadlessCommands commands(controller, log);
    commands.AddCommand(QStringLiteral("web"), [&](const QStringList& _Words, const QString&) {
        return HeadlessWebCommand(web, log, _Words);
    });
    TCommandReader input;
    QObject::connect(&input, &TCommandReader::LineReceived, &controller,
                     [&commands](const QString& _Line) { commands.Execute(_Line); });
    QObject::connect(&input, &TCommandReader::LineTooLong, &controller, [&log] {
        log.Error(QStringLiteral("command line longer than %1 bytes ignored")
                      .arg(TCommandReader::MaxLineBytes));
    });
    if (TFeedServer* server = run.Server()) {
        QObject::connect(server, &TFeedServer::Finished, &controller,
                         [&] { QTimer::singleShot(DemoDrainMs, &controller, shutdown); });
    }
    controller.FormShow();
    const int rc = QCoreApplication::exec();
    log.OnWrite = nullptr;
    bridge.reset();
    controller.FormDestroy();
    return rc;
}

#ifdef MARNOX_HAS_GUI

QtMessageHandler GPreviousHandler = nullptr;

// While the window front starts: a platform that cannot be initialised ends the program with
// one line and an exit code, not with the toolkit's abort.
void StartupMessageHandler(QtMsgType _Type, const QMessageLogContext& _Context,
                           const QString& _Message) {
    if (_Type == QtFatalMsg) {
        const QString first = _Message.section(u'\n', 0, 0).trimmed();
        PrintError(QStringLiteral("cannot open a window (%1); run marnox --headless for the "
                                  "console front")
                       .arg(first));
        std::_Exit(1);
    }
    if (GPreviousHandler != nullptr) {
        GPreviousHandler(_Type, _Context, _Message);
    }
}

int RunWindow(int _Argc, char** _Argv, const TCommandLine& _Line,
              const std::optional<TMqttBridgeOptions>& _Mqtt, const TMqttStart& _Start) {
    GPreviousHandler = qInstallMessageHandler(StartupMessageHandler);
    TGuardedApplication<QApplication> app(_Argc, _Argv);
    qInstallMessageHandler(GPreviousHandler);
    SetApplicationNames();
    // Wayland finds the window's icon through the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.quorbeck.Marnox"));

    TRun run(_Line);
    TMainControllerOptions options;
    options.TimingLink = !(_Mqtt && !_Mqtt->Follow.isEmpty());
    if (!run.Prepare(false, options)) {
        return 1;
    }
    TfrmMainFMX window;
    TMainWindowView view(window);
    app.OnError = [&view](const QString& _Text) { view.ShowError(_Text); };
    TMainController controller(view, std::move(options));
    view.Connect(controller);

    // The normal shutdown (FormClose), then the loop ends; also from inside a modal message.
    TSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &TSignalWatcher::Received, &window,
                     [&view] { view.RequestStop(); });

    controller.FormCreate();
    if (controller.Terminated()) {
        return 1;
    }
    if (view.StopRequested()) {
        // Asked while start-up showed a message: the window is not shown at all.
        controller.FormClose();
        controller.FormDestroy();
        return 0;
    }
    run.Start(controller);
    ShowMqttSettings(window, _Start.Stored, _Start.Note, !_Line.Demo);
    if (!_Start.Note.isEmpty()) {
        PrintError(_Start.Note);
    }
    // The window has no event log: the bridge's errors go to the debug output.
    std::unique_ptr<TMqttBridge> bridge =
        StartBridge(controller, _Mqtt, [](const QString& _Kind, const QStringList& _F) {
            if (_Kind == QLatin1String("error")) {
                PrintError(_F.join(u' '));
            }
        });
    QObject::connect(&window, &TfrmMainFMX::FormClose, &controller, [&bridge] {
        if (bridge) {
            bridge->Stop();
        }
    });
    TWebFront web(controller, _Line.WebAddress, _Line.WebPort);
    web.Start();
    view.ConnectWeb(web);
    window.show(); // FormShow
    const int rc = QApplication::exec();
    bridge.reset();
    controller.FormDestroy();
    return rc;
}

#endif

} // namespace

int MarnoxMain(int _Argc, char** _Argv) {
    GuardStandardStreams();
    QStringList arguments;
    for (int i = 0; i < _Argc; ++i) {
        arguments.append(QString::fromLocal8Bit(_Argv[i]));
    }
    TCommandLine line = ParseCommandLine(arguments);
    std::optional<TMqttBridgeOptions> mqtt;
    TMqttStart start;
    if (line.Error.isEmpty() && !line.Help && !line.Version && !line.ListBoards && !line.WebCodes) {
        start.Stored = TMqttSettings::Read();
        mqtt = MqttBridgeOptionsForRun(line, start.Stored, QSysInfo::machineHostName(), &line.Error,
                                       &start.Note);
    }
    if (!line.Error.isEmpty() || line.Help || line.Version) {
        return AnswerCommandLine(_Argc, _Argv, line);
    }
    if (line.ListBoards) {
        return ListBoards(_Argc, _Argv, line);
    }
    if (line.WebCodes) {
        return PrintWebCodes(_Argc, _Argv);
    }
    if (line.Headless) {
        return RunHeadless(_Argc, _Argv, line, mqtt, start);
    }
#ifdef MARNOX_HAS_GUI
    QString reason;
    if (!DisplayAvailable(&reason)) {
        PrintError(reason + QStringLiteral("; run marnox --headless for the console front"));
        return 1;
    }
    return RunWindow(_Argc, _Argv, line, mqtt, start);
#else
    PrintError(QStringLiteral("built without the window; run marnox --headless"));
    return 1;
#endif
}
