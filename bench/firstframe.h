#pragma once

class QApplication;
class QWidget;

// Shows `window`, runs the event loop and reports on standard output, one
// "name value" pair a line:
//   frame-ns     the monotonic clock when the first frame of the window had
//                been painted and flushed
//   peak-rss-kb  the peak resident memory of the process at that moment
// Then the process ends, unless the arguments hold "--idle-ms N": the window
// is then left alone for a second to settle and for N milliseconds more, and
//   idle-cpu-ns  the CPU time the whole process used in those N milliseconds
//   idle-paints  the paint events it handled meanwhile
// follow. Returns the exit code of the event loop.
int showAndReport(QApplication &app, QWidget &window);
