#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace nv::config {

// Reading a key before a configuration file was loaded successfully.
class NotInitializedError : public std::exception {
public:
    const char* what() const noexcept override {
        return "NotInitializedError: the configuration file has not been loaded";
    }
};

// Parses ".env" text: KEY=value lines, blank lines and "#" comments, an optional
// "export " prefix, values in single quotes (literal) or double quotes (with \n,
// \t, \" and \\ escapes), and "#" comments after unquoted values. Lines that are
// not assignments are skipped. No variable expansion.
QHash<QString, QString> parseDotEnv(const QByteArray& text);

// The key/value store the program reads its configuration from. It is
// uninitialised until a file loads successfully; every read then fails with
// NotInitializedError. A key the file lacks reads as absent.
class EnvStore {
public:
    struct LoadOutcome {
        enum class Kind { Loaded, Failed, TimedOut };
        Kind kind = Kind::Loaded;
        QString error; // for Failed: e.g. "FileNotFoundError: /path/.env"
    };
    // Reads the raw bytes of a file; throws std::runtime_error with the error text.
    using Reader = std::function<QByteArray(const QString& path)>;

    // Loads `path` on a worker thread, waiting at most `limit`. A missing, empty
    // or unreadable file, or one that is not loaded in time, leaves the store
    // uninitialised (a previous successful load is forgotten).
    QCoro::Task<LoadOutcome> load(QString path, std::chrono::milliseconds limit, Reader reader = {});
    // The same without a worker thread or time limit.
    LoadOutcome loadNow(const QString& path, const Reader& reader = {});

    bool isInitialized() const { return initialized_; }
    std::optional<QString> get(const QString& key) const;
    // Present and non-empty, otherwise the fallback (still throws when uninitialised).
    QString getOr(const QString& key, const QString& fallback) const;

    // For tests: initialise from a map.
    void setForTesting(QHash<QString, QString> values);

    static QByteArray readFile(const QString& path);

private:
    LoadOutcome apply(const QString& path, const QByteArray& bytes);

    QHash<QString, QString> values_;
    bool initialized_ = false;
};

} // namespace nv::config
