#pragma once

#include <QString>
#include <QStringList>

namespace nv {

// Rules for receipt files that need no backend: which files may be attached and how a
// stored address is named and shown.

// The extensions a receipt may have, lower-case: jpg, jpeg, png, webp, pdf.
const QStringList& receiptExtensions();
// Whether a local file name has one of those extensions (any letter case).
bool isReceiptFileName(const QString& fileName);
// The file chooser's filter for those extensions.
QString receiptFileFilter();

// A PDF when the lower-cased address contains ".pdf".
bool isPdfReceipt(const QString& address);
// The name to show and to propose when saving: the last path segment, percent-decoded,
// without the leading "<digits>_" of the upload time; "receipt_attachment" when the
// address has no path segment.
QString receiptFileName(const QString& address);
// `name` as a local file name: path separators, ":" and control characters become "_",
// leading dots are dropped; "receipt_attachment" when nothing is left.
QString localReceiptFileName(const QString& name);

} // namespace nv
