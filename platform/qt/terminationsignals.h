#pragma once

// Ends the event loop (QCoreApplication::exit) when the process is asked to
// stop: SIGTERM, SIGINT or SIGHUP on POSIX systems, console close and Ctrl+C
// on Windows. The host then shuts the application down in order, so the
// node's server is closed rather than killed. Call once, after the
// QCoreApplication exists.
void quitOnTerminationSignals();
