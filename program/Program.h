#pragma once
// The program's entry: reads the command line, chooses the window or the headless console,
// builds the run (demo feed server, simulated boards, recorder) around the main controller and
// runs the event loop. main() only calls it.

// Exit codes: 0 a normal end (window closed, SIGINT or SIGTERM, the headless demo's race over),
// 1 the program could not start (no display, database, record file, demo server), 2 a wrong
// command line.
int MarnoxMain(int _Argc, char** _Argv);
