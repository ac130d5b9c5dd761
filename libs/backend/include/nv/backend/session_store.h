#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace nv::backend {

// Where the client keeps its session and PKCE verifier between runs. Values are secrets.
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

class MemorySessionStore final : public SessionStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    QHash<QString, QString> values;
};

// The preference store (an INI file) with owner-only permissions.
class SettingsSessionStore final : public SessionStore {
public:
    explicit SettingsSessionStore(QString filePath);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    const QString& filePath() const { return m_path; }

private:
    QString m_path;
};

// The system keychain; falls back to a SettingsSessionStore (one warning line) when the
// machine has no keychain service. The check is quick: no D-Bus session bus or no secret
// service on it means no keychain, without waiting on a keychain call.
class KeychainSessionStore final : public SessionStore {
public:
    // service: the keychain's service name; fallbackPath: the preference file used without one.
    KeychainSessionStore(QString service, QString fallbackPath);
    ~KeychainSessionStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    bool usingFallback() const { return m_fallbackActive; }

private:
    bool keychainUsable();
    void switchToFallback(const QString& reason);

    QString m_service;
    std::unique_ptr<SettingsSessionStore> m_fallback;
    std::optional<bool> m_keychainProbe;
    bool m_fallbackActive = false;
};

// Default location of the preference file used when no keychain exists.
QString defaultSessionFallbackPath();

} // namespace nv::backend
