#pragma once

#include <QDialog>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace nv {

class SpinnerButton;

// Edits the signed-in user's display name. Validates on save, saves the trimmed name
// through `save` (AuthController.updateDisplayName in the application), closes with a
// green notice on success and shows a red line under the field on failure.
class ProfileDialog : public QDialog {
    Q_OBJECT
public:
    using SaveFn = std::function<QCoro::Task<bool>(QString name)>;

    // `currentName`: the profile's display name (empty without a profile).
    ProfileDialog(const QString& currentName, SaveFn save, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    QString errorText() const;

    static QString successMessage() { return QStringLiteral("Görünen adınız başarıyla güncellendi!"); }
    static QString failureMessage() {
        return QStringLiteral("Profil güncellenemedi. Lütfen tekrar deneyin.");
    }

public slots:
    void save();

private:
    QCoro::Task<> run();
    void setError(const QString& text);
    void setBusy(bool busy);

    SaveFn save_;
    bool busy_ = false;
    QPointer<QWidget> noticeHost_;
    QLineEdit* name_;
    QLabel* error_;
    QPushButton* cancel_;
    SpinnerButton* saveButton_;
};

} // namespace nv
