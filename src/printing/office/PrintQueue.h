#pragma once
// The print spooler's job list (CUPS).
#include <QString>
#include <functional>

namespace velta {

// The number of active jobs (pending, held and processing) in the queue of printerName; 0 when
// the printer is unknown, the spooler does not answer or anything else fails. An empty name
// means the spooler's default printer (0 when there is none).
int CountPrintJobs(const QString& printerName);

// The device name of the spooler's default printer; empty when there is none.
QString DefaultPrinterName();

// How the print loop asks for the queue length; tests give a counter of their own.
using PrintJobCounter = std::function<int(const QString& printerName)>;

} // namespace velta
