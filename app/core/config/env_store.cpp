/*
 * Turns .env text into a key/value map and keeps it as the program's configuration. Both loaders
 * first forget any earlier values, then read the bytes through the given reader or readFile(),
 * either directly or on a worker thread under a time limit. apply() is the only step that marks
 * the store initialised, and only for content that is not blank; get() and getOr() throw
 * NotInitializedError until then.
 */
#include "env_store.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroSignal>

#include <memory>
#include <stdexcept>

namespace nv::config {

namespace {

QString unescapeDoubleQuoted(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A backslash followed by n, t or r becomes that control character, and any other
        // following character is kept without the backslash, so \" gives a quote. A backslash as
        // the last character fails the bound check and is kept.
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            switch (n.unicode()) {
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            default: out += n; break;
            }
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QHash<QString, QString> parseDotEnv(const QByteArray& text) {
    // Keys start with a letter or underscore and may then hold dots, so "1KEY=x" is skipped while
    // "app.name=x" is kept.
    static const QRegularExpression keyPattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    QHash<QString, QString> values;
    const QString all = QString::fromUtf8(text);
    const auto lines = QStringView(all).split(u'\n');
    for (QStringView raw : lines) {
        QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u"export ")) line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // -1 means no '=' and 0 an empty key; both lines are skipped.
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toString();
        if (!keyPattern.match(key).hasMatch()) continue;
        QStringView value = line.mid(eq + 1).trimmed();
        QString parsed;
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')) {
            const QChar quote = value.front();
            // The closing quote is the last matching quote on the line; anything after it
            // (a comment) is ignored.
            const qsizetype close = value.lastIndexOf(quote);
            // When the only matching quote is the opening one, lastIndexOf answers 0 and the value
            // is kept raw, quote included: "abc stays "abc.
            if (close > 0) {
                const QStringView inner = value.mid(1, close - 1);
                parsed = quote == u'"' ? unescapeDoubleQuoted(inner) : inner.toString();
            } else {
                parsed = value.toString();
            }
        } else {
            // An unquoted comment needs a space before '#': "a#b" stays "a#b", while "a #b"
            // becomes "a".
            const qsizetype comment = value.indexOf(u" #");
            parsed = (comment >= 0 ? value.left(comment) : value).trimmed().toString();
        }
        // A key given twice keeps its last value.
        values.insert(key, parsed);
    }
    return values;
}

QByteArray EnvStore::readFile(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) throw std::runtime_error(("FileNotFoundError: " + path).toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("FileReadError: " + path + ": " + file.errorString()).toStdString());
    return file.readAll();
}

EnvStore::LoadOutcome EnvStore::apply(const QString& path, const QByteArray& bytes) {
    // Whitespace-only content counts as empty and fails without touching values_, which the
    // callers have already cleared.
    if (bytes.trimmed().isEmpty()) {
        return {LoadOutcome::Kind::Failed, QStringLiteral("EmptyEnvFileError: ") + path};
    }
    values_ = parseDotEnv(bytes);
    initialized_ = true;
    return {};
}

EnvStore::LoadOutcome EnvStore::loadNow(const QString& path, const Reader& reader) {
    initialized_ = false;
    values_.clear();
    try {
        return apply(path, reader ? reader(path) : readFile(path));
    } catch (const std::exception& e) {
        return {LoadOutcome::Kind::Failed, QString::fromUtf8(e.what())};
    }
}

QCoro::Task<EnvStore::LoadOutcome> EnvStore::load(QString path, std::chrono::milliseconds limit,
                                                  Reader reader) {
    // Cleared before the first suspension, so reads made while the file is loading already throw.
    initialized_ = false;
    values_.clear();
    if (!reader) reader = &EnvStore::readFile;

    struct Result {
        QByteArray bytes;
        QString error;
    };
    // Path and reader are copied into the task, and catching inside it carries an error back as
    // text rather than through the future.
    auto future = QtConcurrent::run([reader, path]() -> Result {
        try {
            return {reader(path), {}};
        } catch (const std::exception& e) {
            return {{}, QString::fromUtf8(e.what())};
        }
    });
    auto watcher = std::make_unique<QFutureWatcher<Result>>();
    watcher->setFuture(future);
    if (!future.isFinished()) {
        const auto finished = co_await qCoro(watcher.get(), &QFutureWatcherBase::finished, limit);
        // The second isFinished check accepts a read that finished right at the deadline;
        // otherwise the store stays cleared.
        if (!finished.has_value() && !future.isFinished()) {
            co_return LoadOutcome{LoadOutcome::Kind::TimedOut, {}};
        }
    }
    const Result r = future.result();
    if (!r.error.isEmpty()) co_return LoadOutcome{LoadOutcome::Kind::Failed, r.error};
    co_return apply(path, r.bytes);
}

std::optional<QString> EnvStore::get(const QString& key) const {
    if (!initialized_) throw NotInitializedError();
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
}

QString EnvStore::getOr(const QString& key, const QString& fallback) const {
    const auto v = get(key);
    return v && !v->isEmpty() ? *v : fallback;
}

void EnvStore::setForTesting(QHash<QString, QString> values) {
    values_ = std::move(values);
    initialized_ = true;
}

} // namespace nv::config
