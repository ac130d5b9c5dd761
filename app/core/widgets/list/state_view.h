#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;

namespace nv {

class IconLabel;
class Spinner;

// Shows one of four faces in the same place: the content, a loading spinner, an empty
// state (icon, heading, text, optional action) or an error (message and "Tekrar Dene").
// Lists, card grids and dashboards use it for their asynchronous data.
class StateView : public QStackedWidget {
    Q_OBJECT
public:
    enum class Face { Content, Loading, Empty, Error };

    explicit StateView(QWidget* content = nullptr, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    void setEmptyState(const QString& icon, const QString& heading, const QString& text,
                       const QString& actionText = {});
    void setLoadingText(const QString& text);
    // The error's heading; the message follows under it (default "Veriler yüklenemedi").
    void setErrorHeading(const QString& heading);
    // Without retry the error face has no button.
    void setRetryAvailable(bool available);

    void showContent();
    void showLoading();
    void showEmpty();
    void showError(const QString& message);
    Face face() const { return face_; }
    QString errorMessage() const;

    QPushButton* emptyActionButton() const { return emptyAction_; }
    QPushButton* retryButton() const { return retry_; }

signals:
    void retryRequested();
    void emptyActionTriggered();

private:
    QWidget* buildLoading();
    QWidget* buildEmpty();
    QWidget* buildError();

    QWidget* content_ = nullptr;
    QWidget* loading_;
    QWidget* empty_;
    QWidget* error_;
    QLabel* loadingText_ = nullptr;
    IconLabel* emptyIcon_ = nullptr;
    QLabel* emptyHeading_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QPushButton* emptyAction_ = nullptr;
    QLabel* errorHeading_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    Face face_ = Face::Content;
};

} // namespace nv
