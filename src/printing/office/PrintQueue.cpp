/*
 * Asks the CUPS spooler for the default printer's name and for the number of active jobs on a
 * printer, freeing each list the library returns.
 */
#include "printing/office/PrintQueue.h"

#include <cups/cups.h>

namespace velta {

int CountPrintJobs(const QString& printerName)
{
    const QString printer = printerName.isEmpty() ? DefaultPrinterName() : printerName;
    if (printer.isEmpty())
        return 0;
    const QByteArray name = printer.toUtf8();
    cups_job_t* jobs = nullptr;
    // "Active" covers pending, held and processing jobs: what has still to come out.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    // A negative count (failure) or zero leaves nothing to free, and both report 0.
    if (count > 0)
        cupsFreeJobs(count, jobs);
    return count > 0 ? count : 0;
}

QString DefaultPrinterName()
{
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QString result;
    // A null name asks CUPS for the default destination among the listed ones.
    if (const cups_dest_t* d = cupsGetDest(nullptr, nullptr, n, dests))
        result = QString::fromUtf8(d->name);
    cupsFreeDests(n, dests);
    return result;
}

} // namespace velta
