/*
 * Widget-free rules for receipt files. One list of extensions drives both the check on a chosen
 * file and the file chooser's filter. The naming helpers turn a stored address into a display name
 * and a name into a local file name.
 */
#include "receipt_rules.h"

#include <QFileInfo>
#include <QUrl>

namespace nv {

const QStringList& receiptExtensions() {
    static const QStringList list{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                  QStringLiteral("webp"), QStringLiteral("pdf")};
    return list;
}

bool isReceiptFileName(const QString& fileName) {
    // The suffix is taken after the last dot. Example: "scan.PDF" gives "pdf", which matches.
    return receiptExtensions().contains(QFileInfo(fileName).suffix().toLower());
}

QString receiptFileFilter() {
    QStringList patterns;
    for (const QString& ext : receiptExtensions()) patterns << QStringLiteral("*.") + ext;
    // Produces "Fiş / Fatura (*.jpg *.jpeg *.png *.webp *.pdf)".
    return QStringLiteral("Fiş / Fatura (") + patterns.join(u' ') + u')';
}

bool isPdfReceipt(const QString& address) { return address.toLower().contains(QStringLiteral(".pdf")); }

QString receiptFileName(const QString& address) {
    static const QString fallback = QStringLiteral("receipt_attachment");
    const QUrl url(address);
    if (!url.isValid()) return fallback;
    // The path is split while still percent-encoded, so an encoded slash stays inside its segment
    // until the last segment is decoded.
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) return fallback;
    QString name = QUrl::fromPercentEncoding(segments.last().toUtf8());
    qsizetype digits = 0;
    while (digits < name.size() && name.at(digits).isDigit() && name.at(digits).unicode() < 128) ++digits;
    // The prefix is stripped only if the digits are followed by '_'. Example: "123_fatura.pdf"
    // becomes "fatura.pdf", while "2024.pdf" is unchanged. "123_" becomes empty and so returns the
    // fallback.
    if (digits > 0 && digits < name.size() && name.at(digits) == u'_') name.remove(0, digits + 1);
    return name.isEmpty() ? fallback : name;
}

QString localReceiptFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out.append(c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control ? QChar(u'_')
                                                                                                : c);
    while (out.startsWith(u'.')) out.remove(0, 1);
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("receipt_attachment") : out;
}

} // namespace nv
