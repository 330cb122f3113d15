#pragma once
// The headless front's "web" command, on standard input like the others, answered in the event
// log:
//   web                         "web listening ADDR:PORT" or "web off"
//   web codes                   "web codes VIEW CONTROL"
//   web new-codes               two new codes (the old ones stop working at once), then as above
//   web address [ADDR:]PORT|off a new stored address, served at once (unless --web holds the
//                               run: then "web stored …", served from the next run)

#include <QStringList>

class TEventLog;
class TWebFront;

// False when _Words (the line's, "web" first) are none of the above: nothing done.
bool HeadlessWebCommand(TWebFront& _Web, TEventLog& _Log, const QStringList& _Words);
// The "web listening ADDR:PORT" or "web off" line.
void SayWebServed(const TWebFront& _Web, TEventLog& _Log);
